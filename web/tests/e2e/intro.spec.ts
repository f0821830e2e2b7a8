import { test } from "@playwright/test";
import { catalog, expect } from "./product-fixtures";
import { catalogAnswer, installTestBridge } from "./support/testBridge";

test.describe.configure({ timeout: 120_000 });

test("the intro shows the coin, the panels, and hands over on enter", async ({ page }) => {
  await installTestBridge(page, { answers: { fetch_url: catalogAnswer(catalog()) } });
  await page.goto("/");
  const intro = page.getByTestId("intro-screen");
  await expect(intro).toBeVisible();
  await expect(page.locator('[data-testid="intro-logo"] img[src="/layer2.png"]')).toHaveCount(28);
  await expect(page.locator('[data-testid="intro-logo"] img[alt="КОРВЕЛИН"]')).toHaveCount(2);
  await expect(intro).toContainText("КОРВЕЛИН // ЦИФРОВАЯ ЭКОСИСТЕМА // V3.0");
  await expect(intro).toContainText("// ТЕРМИНАЛ");
  await expect(intro).toContainText("// ТЕЛЕМЕТРИЯ");
  await expect(intro).toContainText("// СКАНИРОВАНИЕ");
  // the terminal never holds more than 15 lines
  await expect.poll(() => page.locator('[data-testid="code-ticker"] > div').count()).toBe(15);
  // 15 lines are taller than the panel's body: the oldest are cut, the newest line and the cursor stay in view.
  const inView = await page.getByTestId("code-ticker").evaluate((ticker) => {
    for (const a of ticker.getAnimations({ subtree: true }) as CSSAnimation[]) if (a.animationName === "codeLineIn") a.cancel();
    const body = ticker.parentElement!.getBoundingClientRect();
    const within = (el: Element) => {
      const r = el.getBoundingClientRect();
      return r.top >= body.top && r.bottom <= body.bottom;
    };
    return { newest: within(ticker.lastElementChild!), cursor: within(ticker.querySelector("[data-testid=code-cursor]")!) };
  });
  expect(inView).toEqual({ newest: true, cursor: true });
  await expect(page.getByTestId("update-overlay")).toHaveCount(0, { timeout: 20_000 });
  await page.getByRole("button", { name: "Войти в систему" }).click();
  await expect(intro).toHaveCount(0);
  await expect(page.getByTestId("frame")).toHaveAttribute("data-screen", "main");
});

test("the minimal theme leaves one plain background layer", async ({ page }) => {
  await page.addInitScript(() => localStorage.setItem("korvelin-theme", "minimal"));
  await page.goto("/");
  const layers = page.locator('[data-testid="backdrop"]');
  await expect(layers).toHaveCount(1);
  await expect(layers).toHaveAttribute("data-layer", "plain");
  await expect(page.locator('[data-layer="particle"]')).toHaveCount(0);
});
