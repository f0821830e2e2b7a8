import { expect, test } from "@playwright/test";
import { enterMain } from "./frame-fixtures";
import { blockOutsideRequests } from "./support/testBridge";

test("as a plain web page: new tabs, the timed probe, the fallback version", async ({ page, context }) => {
  const blocked = await blockOutsideRequests(page);
  const loaded: string[] = [];
  page.on("request", (r) => loaded.push(new URL(r.url()).pathname));
  await page.goto("/");
  await enterMain(page);

  await expect(page.getByTestId("footer-net")).toHaveText("НЕТ СВЯЗИ");
  await expect(page.getByTestId("footer-ping")).toHaveText("—мс");
  await expect(page.getByTestId("footer-cache")).toHaveText("—");
  await expect(page.getByTestId("footer-version")).toHaveText("1.0.1");
  // The version query's chunk is loaded only inside the launcher.
  expect(loaded.filter((p) => p.startsWith("/assets/app-"))).toEqual([]);
  await expect(page.getByTestId("footer-time")).toHaveText(/^\d\d:\d\d:\d\d$/);
  await expect(page.getByTestId("footer-date")).toHaveText(/^\d\d\.\d\d$/);
  await expect.poll(() => blocked.some((r) => r === "HEAD https://korvelin.example/download/content.json")).toBe(true);

  // No catalog can be had: empty sections, and the pane says so.
  await expect(page.getByText("НЕ УДАЛОСЬ ЗАГРУЗИТЬ КОНТЕНТ. ПОВТОРИМ АВТОМАТИЧЕСКИ")).toBeVisible();
  await expect(page.getByTestId("sidebar").locator("[data-testid^=sidebar-item-]")).toHaveCount(0);

  const link = page.getByRole("link", { name: "НОВОСТИ" });
  await expect(link).toHaveAttribute("target", "_blank");
  await expect(link).toHaveAttribute("rel", "noopener noreferrer");
  const [tab] = await Promise.all([context.waitForEvent("page"), link.click()]);
  expect(tab.url()).toMatch(/^(https:\/\/korvelin\.example\/?|chrome-error:.*|about:blank)$/);
  await expect(page).toHaveURL(/127\.0\.0\.1/);

  // The window buttons do nothing and the context menu stays.
  await page.getByRole("button", { name: "Закрыть" }).click();
  await expect(page.getByTestId("frame")).toBeVisible();
  const prevented = await page.evaluate(() => {
    const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.body.dispatchEvent(e);
    return e.defaultPrevented;
  });
  expect(prevented).toBe(false);
});
