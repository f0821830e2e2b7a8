import { test } from "@playwright/test";
import { expect, openMain } from "./product-fixtures";

test.describe.configure({ timeout: 120_000 });

const stored = (page: import("@playwright/test").Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);

test("every setting is stored the moment it changes and survives a reload", async ({ page }) => {
  await openMain(page);
  await page.getByTestId("settings-button").click();
  await page.getByTestId("settings-lang").selectOption("en");
  expect(await stored(page, "korvelin-lang")).toBe("en");

  const install = page.getByTestId("settings-install");
  await install.fill("");
  await install.pressSequentially("D:\\Games");
  await expect(install).toHaveValue("D:\\Games");
  expect(await stored(page, "korvelin-install")).toBe("D:\\Games");

  await page.getByTestId("settings-temp").fill("%TMP%\\k");
  expect(await stored(page, "korvelin-temp")).toBe("%TMP%\\k");

  await page.getByTestId("settings-volume").fill("35");
  await expect(page.getByText("Громкость: 35%")).toBeVisible();
  expect(await stored(page, "korvelin-volume")).toBe("35");

  const rows = page.getByTestId("settings-solution");
  await rows.nth(0).click();
  await expect(rows.nth(0)).toHaveAttribute("data-shown", "false");
  await expect(rows.nth(0)).toContainText("Скрыт");
  expect(await stored(page, "korvelin-hidden-solutions")).toBe('["sol-a"]');
  await expect(page.locator("aside").getByText("Решение А")).toHaveCount(0);

  // a press outside closes the panel
  await page.mouse.click(640, 500);
  await expect(page.getByTestId("settings-panel")).toHaveCount(0);

  await page.reload();
  await expect(page.getByTestId("update-overlay")).toHaveCount(0, { timeout: 20_000 });
  await page.getByRole("button", { name: "Войти в систему" }).click();
  await page.getByTestId("settings-button").click();
  await expect(page.getByTestId("settings-lang")).toHaveValue("en");
  await expect(page.getByTestId("settings-install")).toHaveValue("D:\\Games");
  await expect(page.getByTestId("settings-temp")).toHaveValue("%TMP%\\k");
  await expect(page.getByTestId("settings-volume")).toHaveValue("35");
  await expect(page.getByTestId("settings-solution").nth(0)).toHaveAttribute("data-shown", "false");
});

test("the update check closes the panel and shows a new overlay; exit closes the window", async ({ page }) => {
  const bridge = await openMain(page);
  await page.getByTestId("settings-button").click();
  await page.getByTestId("settings-check-updates").click();
  await expect(page.getByTestId("settings-panel")).toHaveCount(0);
  await expect(page.getByTestId("update-overlay")).toBeVisible();
  await expect(page.getByTestId("update-overlay")).toHaveCount(0, { timeout: 20_000 });
  await page.getByTestId("settings-button").click();
  await page.getByTestId("settings-exit").click();
  await bridge.waitForCall("close_window");
});

test("the settings and support panels never stand open together, by pointer or by keyboard", async ({ page }) => {
  await openMain(page);
  const settings = page.getByTestId("settings-panel");
  const support = page.getByTestId("support-panel");
  await page.getByTestId("settings-button").click();
  await page.getByTestId("support-button").click();
  await expect(support).toBeVisible();
  await expect(settings).toHaveCount(0);
  await page.getByTestId("settings-button").click();
  await expect(settings).toBeVisible();
  await expect(support).toHaveCount(0);
  // the support menu opened from the keyboard closes the settings panel too, and back
  await page.getByTestId("support-button").focus();
  await page.keyboard.press("Enter");
  await expect(support).toBeVisible();
  await expect(settings).toHaveCount(0);
  await page.getByTestId("settings-button").focus();
  await page.keyboard.press("Enter");
  await expect(settings).toBeVisible();
  await expect(support).toHaveCount(0);
  // a press inside the panel keeps it open
  await settings.getByText("НАСТРОЙКИ ЛАУНЧЕРА").click();
  await expect(settings).toBeVisible();
});
