import { expect, test, type Locator, type Page } from "@playwright/test";
import { sampleCatalog } from "./frame-fixtures";
import { blockOutsideRequests, catalogAnswer, installTestBridge } from "./support/testBridge";

// Every control of the main screen is reached by Tab and worked by the keyboard, with a ring
// where the keyboard is and the look it always had everywhere else.

async function openIntro(page: Page) {
  await blockOutsideRequests(page);
  await installTestBridge(page, { answers: { fetch_url: catalogAnswer(sampleCatalog()), is_installed: false, get_installed_version: "" } });
  await page.goto("/");
  await expect(page.getByTestId("update-overlay")).toHaveCount(0, { timeout: 30_000 });
  await expect(page.getByTestId("intro-screen")).toBeVisible();
}

async function enterByKeyboard(page: Page) {
  await openIntro(page);
  await page.keyboard.press("Enter");
  await expect(page.getByTestId("intro-screen")).toHaveCount(0);
  await expect(page.getByTestId("frame")).toHaveCSS("opacity", "1");
}

/** Presses Tab until `target` holds the focus; fails after `limit` presses. */
async function tabTo(page: Page, target: Locator, limit = 80) {
  for (let i = 0; i < limit; i++) {
    if (await target.evaluate((el) => el === document.activeElement)) return;
    await page.keyboard.press("Tab");
  }
  throw new Error("Tab never reached the control");
}

const ring = (el: Locator) => el.evaluate((e) => getComputedStyle(e).outlineStyle);

test("Enter on the intro enters the main screen", async ({ page }) => {
  await enterByKeyboard(page);
});

test("the sidebar's entries are reached by Tab, show where the focus is, and open by Enter or Space", async ({ page }) => {
  await enterByKeyboard(page);
  const row = page.getByTestId("sidebar-item-taskgrid");
  const other = page.getByTestId("sidebar-item-cloud-sync");
  await expect(row).toHaveAttribute("data-active", "false");
  expect(await ring(row)).toBe("none");
  await tabTo(page, row);
  expect(await ring(row)).not.toBe("none");
  await page.keyboard.press("Enter");
  await expect(row).toHaveAttribute("data-active", "true");
  await tabTo(page, other);
  await page.keyboard.press(" ");
  await expect(other).toHaveAttribute("data-active", "true");
  // a row chosen with the pointer draws no ring
  await row.click();
  await expect(row).toHaveAttribute("data-active", "true");
  expect(await ring(row)).toBe("none");
});

test("the settings menu opens from the keyboard, its fields and switches show the focus, and Escape or a press outside closes it", async ({ page }) => {
  await enterByKeyboard(page);
  const button = page.getByTestId("settings-button");
  const panel = page.getByTestId("settings-panel");
  await tabTo(page, button);
  await page.keyboard.press("Enter");
  await expect(panel).toBeVisible();

  const install = page.getByTestId("settings-install");
  await tabTo(page, install);
  expect(await ring(install)).not.toBe("none");

  const solution = page.getByTestId("settings-solution").first();
  const shown = await solution.getAttribute("data-shown");
  await tabTo(page, solution);
  expect(await ring(solution)).not.toBe("none");
  await page.keyboard.press(" ");
  await expect(solution).not.toHaveAttribute("data-shown", shown!);
  await page.keyboard.press("Enter");
  await expect(solution).toHaveAttribute("data-shown", shown!);

  await page.keyboard.press("Escape");
  await expect(panel).toHaveCount(0);
  await expect(button).toBeFocused();

  await page.keyboard.press("Enter");
  await expect(panel).toBeVisible();
  await page.mouse.click(640, 500);
  await expect(panel).toHaveCount(0);
});

test("the news stack's cards and dots are reached by Tab and open their item by Enter", async ({ page }) => {
  await enterByKeyboard(page);
  const detail = page.getByTestId("news-detail");
  await expect(detail).toHaveCount(1);
  const first = await detail.getAttribute("data-item");
  const below = page.locator('[data-testid="news-card"][data-distance="1"]');
  const next = await below.getAttribute("data-item");
  expect(next).not.toBe(first);
  await tabTo(page, below);
  expect(await ring(below)).not.toBe("none");
  await page.keyboard.press("Enter");
  await expect(detail).toHaveAttribute("data-item", next!);

  const dot = page.getByTestId("news-dot").first();
  await tabTo(page, dot);
  await page.keyboard.press("Enter");
  await expect(dot).toHaveAttribute("data-active", "true");
  await expect(detail).toHaveAttribute("data-item", first!);
});
