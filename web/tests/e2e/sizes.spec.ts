import { expect, test, type Page } from "@playwright/test";
import { enterMain, sampleCatalog } from "./frame-fixtures";
import { blockOutsideRequests, catalogAnswer, installTestBridge } from "./support/testBridge";

// The smallest window the launcher allows and the size it opens at: every text can be read
// whole there, by scrolling where it is long.
const SIZES = [
  { width: 1024, height: 680 },
  { width: 1280, height: 800 },
];

async function open(page: Page) {
  await blockOutsideRequests(page);
  await installTestBridge(page, { answers: { fetch_url: catalogAnswer(sampleCatalog()), is_installed: false, get_installed_version: "" } });
  await page.goto("/");
  await expect(page.getByTestId("update-overlay")).toHaveCount(0, { timeout: 30_000 });
}

for (const size of SIZES) {
  test.describe(`a window of ${size.width}x${size.height}`, () => {
    test.use({ viewport: size });

    test("the intro's logo, title line and enter button lie inside the window", async ({ page }) => {
      await open(page);
      const boxes = await page.evaluate(() =>
        [...document.querySelectorAll('[data-testid="intro-screen"] img, [data-testid="intro-screen"] button')].map((e) => {
          const r = e.getBoundingClientRect();
          return { what: e.tagName, top: r.top, bottom: r.bottom };
        }),
      );
      expect(boxes.length).toBeGreaterThan(2);
      for (const b of boxes) {
        expect(b.top, `${b.what} top`).toBeGreaterThanOrEqual(0);
        expect(b.bottom, `${b.what} bottom`).toBeLessThanOrEqual(size.height);
      }
    });

    test("the news text has room for lines and scrolls to its end; cut banner texts carry their whole text; banner buttons show whole", async ({ page }) => {
      await open(page);
      await enterMain(page);
      await expect(page.getByTestId("news-detail")).toHaveCount(1);
      const body = page.getByTestId("news-body");
      await body.scrollIntoViewIfNeeded();
      const pane = await body.evaluate((el) => {
        el.scrollTop = el.scrollHeight;
        const r = el.getBoundingClientRect();
        return { client: el.clientHeight, end: el.scrollTop + el.clientHeight, scroll: el.scrollHeight, top: r.top, bottom: r.bottom };
      });
      // three lines of the description's 13 px at 1.7
      expect(pane.client).toBeGreaterThanOrEqual(66);
      expect(pane.end).toBeGreaterThanOrEqual(pane.scroll - 1);
      expect(pane.top).toBeGreaterThanOrEqual(0);
      expect(pane.bottom).toBeLessThanOrEqual(size.height);

      const banners = await page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>('[data-testid="banner-card"]')].map((card) => {
          const el = card.querySelector('[data-testid="banner-button"]')!;
          const button = el.getBoundingClientRect();
          // the narrowest box between the button and the card that clips it sideways
          let left = -Infinity;
          let right = Infinity;
          for (let a = el.parentElement; a && card.contains(a); a = a.parentElement) {
            if (getComputedStyle(a).overflowX === "visible") continue;
            const r = a.getBoundingClientRect();
            left = Math.max(left, r.left + a.clientLeft);
            right = Math.min(right, r.left + a.clientLeft + a.clientWidth);
          }
          const cut = [...card.querySelectorAll<HTMLElement>("*")]
            .filter((e) => e.children.length === 0 && (e.scrollWidth > e.clientWidth || e.scrollHeight > e.clientHeight + 1))
            .map((e) => ({ text: e.textContent, title: e.title }));
          return { button: [button.left, button.right], inside: [left, right], cut };
        }),
      );
      expect(banners.length).toBeGreaterThan(0);
      for (const b of banners) {
        expect(b.button[0]).toBeGreaterThanOrEqual(b.inside[0]);
        expect(b.button[1]).toBeLessThanOrEqual(b.inside[1]);
        for (const c of b.cut) expect(c.title, `"${c.text}" is cut`).toBe(c.text);
      }
    });
  });
}
