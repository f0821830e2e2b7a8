import { test, type Page } from "@playwright/test";
import { catalog, expect, newsItem, openMain, PRODUCT_ID } from "./product-fixtures";

test.describe.configure({ timeout: 120_000 });

const detail = (page: Page) => page.getByTestId("news-detail");
const centre = (page: Page) => page.locator('[data-testid="news-card"][data-distance="0"]');

const items = [0, 1, 2, 3, 4, 5, 6, 7].map((i) =>
  newsItem(i, i === 2 ? { description: "**Жирный** шаг и [ссылка](https://k.example/n2)\n- пункт", actionLabel: "Открыть", actionUrl: "https://k.example/go" } : {}),
);

test("the stack steps by wheel, card click and dots, the shorter way round", async ({ page }) => {
  await openMain(page, {}, catalog({ news: { [PRODUCT_ID]: items } }));
  const stack = page.getByTestId("news-stack");
  await expect(page.getByTestId("news-dot")).toHaveCount(6);
  await expect(detail(page)).toHaveAttribute("data-item", "n0");

  await stack.hover();
  await page.mouse.wheel(0, 120);
  await expect(detail(page)).toHaveAttribute("data-item", "n1");
  await expect(centre(page)).toHaveAttribute("data-item", "n1");
  await expect(stack).toHaveAttribute("data-position", "1");

  // only a horizontal delta steps back
  await page.mouse.wheel(120, 0);
  await expect(detail(page)).toHaveAttribute("data-item", "n0");

  // the card below the centre shows only its lower part
  const below = await page.locator('[data-testid="news-card"][data-distance="1"]').boundingBox();
  if (!below) throw new Error("no card below the centre");
  await page.mouse.click(below.x + below.width / 2, below.y + below.height - 6);
  await expect(detail(page)).toHaveAttribute("data-item", "n1");

  await page.getByTestId("news-dot").nth(5).click();
  await expect(detail(page)).toHaveAttribute("data-item", "n5");
  await expect(page.getByTestId("news-dot").nth(5)).toHaveAttribute("data-active", "true");
  // from item 1 to item 5 the stack turns two steps back, not four forward
  await expect(stack).toHaveAttribute("data-position", "-1");
  // from the sixth item forward to the first: one step, not five back
  await page.mouse.wheel(0, 120);
  await expect(detail(page)).toHaveAttribute("data-item", "n0");
  await expect(stack).toHaveAttribute("data-position", "0");
});

test("the detail card's markup links and action open through the launcher", async ({ page }) => {
  // the minimal theme formats at once; the timed reveal is covered by the unit tests
  await page.addInitScript(() => localStorage.setItem("korvelin-theme", "minimal"));
  const bridge = await openMain(page, {}, catalog({ news: { [PRODUCT_ID]: items } }));
  await page.getByTestId("news-row").nth(2).click();
  await expect(detail(page)).toHaveAttribute("data-item", "n2");
  await expect(detail(page).locator("strong")).toHaveText("Жирный");
  await detail(page).getByText("ссылка").click();
  await bridge.waitForCall("open_url", (c) => c.args.url === "https://k.example/n2");
  await page.getByTestId("news-action").click();
  await bridge.waitForCall("open_url", (c) => c.args.url === "https://k.example/go");
  expect(page.url()).toMatch(/^http:\/\/127\.0\.0\.1/);
});

test("the minimal theme shows a plain list and the texts at once", async ({ page }) => {
  await openMain(page, {}, catalog({ news: { [PRODUCT_ID]: items } }));
  await page.getByTestId("theme-button").click();
  await page.getByTestId("theme-button").click();
  await expect(page.locator("html")).toHaveAttribute("data-theme", "minimal");
  const rows = page.getByTestId("news-row");
  await expect(rows).toHaveCount(6);
  await rows.nth(3).click();
  await expect(rows.nth(3)).toHaveAttribute("data-active", "true");
  await expect(detail(page)).toContainText("Событие 3");
  await expect(detail(page)).toContainText("Описание события номер 3.");
  await expect(page.getByTestId("news-system-line")).toHaveCount(0);
});
