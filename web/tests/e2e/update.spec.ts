import { test, type Page } from "@playwright/test";
import { catalog, expect, openMain } from "./product-fixtures";
import { catalogAnswer, compute, fail, installTestBridge, reply } from "./support/testBridge";

test.describe.configure({ timeout: 120_000 });

const overlay = (page: Page) => page.getByTestId("update-overlay");
const LINK = "https://k.example/download/KorvelinLauncher-1.0.6.exe";
const withLauncher = (version: string, downloadUrl = LINK) =>
  catalogAnswer(catalog({ launcher: { version, downloadUrl, changelog: "" } }));

test("the running version closes the overlay without downloading", async ({ page }) => {
  const bridge = await installTestBridge(page, { answers: { fetch_url: withLauncher("1.0.7") } });
  await page.goto("/");
  await expect(overlay(page)).toHaveAttribute("data-phase", "done", { timeout: 20_000 });
  await expect(page.getByTestId("update-title")).toHaveText("ГОТОВО");
  await expect(overlay(page)).toHaveCount(0);
  expect(await bridge.calls("download_product")).toHaveLength(0);
});

test("a different version is downloaded with its own progress and installed silently", async ({ page }) => {
  const bridge = await installTestBridge(page, {
    answers: {
      fetch_url: withLauncher("1.0.6"),
      download_product: reply({ success: true, message: "Скачан: C:\\KORVELIN\\downloads\\KorvelinLauncher-1.0.6.exe" }, 3000),
      install_product: reply({ success: true, message: "Установщик запущен" }, 1500),
    },
  });
  await page.goto("/");
  await expect(overlay(page)).toHaveAttribute("data-phase", "downloading", { timeout: 20_000 });
  await expect(page.getByTestId("update-title")).toHaveText("ОБНОВЛЕНИЕ ЛАУНЧЕРА");
  await bridge.waitForCall("download_product");
  await expect.poll(() => bridge.emit("download-progress", { product_id: "launcher", progress: 55.4, downloaded: 5, total: 9 })).toBeGreaterThan(0);
  await expect(page.getByTestId("update-text")).toHaveText("Обновление до версии 1.0.6. Скачиваем... 55%");
  await bridge.emit("download-progress", { product_id: "nexus-guard", progress: 90, downloaded: 9, total: 10 });
  await page.waitForTimeout(200);
  await expect(page.getByTestId("update-bar")).toHaveAttribute("data-progress", "55");
  await expect(overlay(page)).toHaveAttribute("data-phase", "installing", { timeout: 10_000 });
  await expect(page.getByTestId("update-title")).toHaveText("УСТАНОВКА ОБНОВЛЕНИЯ");
  await expect(overlay(page)).toHaveCount(0, { timeout: 10_000 });

  expect((await bridge.calls("download_product")).map((c) => c.args)).toEqual([{ productId: "launcher", url: LINK }]);
  expect((await bridge.calls("install_product")).map((c) => c.args)).toEqual([
    { installerPath: "C:\\KORVELIN\\downloads\\KorvelinLauncher-1.0.6.exe", args: ["/S", "/R", "/UPDATE"] },
  ]);
});

test("a failed download offers a retry from the same link, and Позже closes", async ({ page }) => {
  const bridge = await installTestBridge(page, {
    answers: {
      fetch_url: withLauncher("1.0.8", "https://k.example/dl/"),
      download_product: { success: false, message: "Сервер ответил: HTTP 503 Service Unavailable" },
      install_product: { success: true, message: "" },
    },
    platform: { installRoot: "/home/u/KORVELIN", separator: "/" },
  });
  await page.goto("/");
  await expect(overlay(page)).toHaveAttribute("data-phase", "update-available", { timeout: 20_000 });
  await expect(page.getByTestId("update-title")).toHaveText("НЕ УДАЛОСЬ ОБНОВИТЬСЯ АВТОМАТИЧЕСКИ");
  await expect(page.getByTestId("update-text")).toHaveText(
    "Обновление до версии 1.0.8 не установилось.Сервер ответил: HTTP 503 Service UnavailableНажмите «Обновить», чтобы повторить, или «Позже».",
  );

  await bridge.setAnswer("download_product", fail("связь потеряна"));
  await page.getByRole("button", { name: "Обновить" }).click();
  await expect(page.getByTestId("update-message")).toHaveText("связь потеряна");

  await bridge.setAnswer("download_product", { success: true, message: "Скачан: /home/u/KORVELIN/downloads/dl" });
  await page.getByRole("button", { name: "Обновить" }).click();
  await expect(overlay(page)).toHaveCount(0, { timeout: 10_000 });
  const downloads = await bridge.calls("download_product");
  expect(downloads.map((c) => c.args.url)).toEqual(["https://k.example/dl/", "https://k.example/dl/", "https://k.example/dl/"]);
  expect((await bridge.calls("install_product"))[0].args.installerPath).toBe("/home/u/KORVELIN/downloads/dl");
});

test("Позже closes the failed update at once", async ({ page }) => {
  await installTestBridge(page, {
    answers: { fetch_url: withLauncher("1.0.8"), download_product: { success: false, message: "нет места" } },
  });
  await page.goto("/");
  await expect(overlay(page)).toHaveAttribute("data-phase", "update-available", { timeout: 20_000 });
  await page.getByRole("button", { name: "Позже" }).click();
  await expect(overlay(page)).toHaveCount(0);
});

test("outside the launcher a found update opens in a browser tab", async ({ page }) => {
  await page.route("**/download/content.json*", (route) =>
    route.fulfill({ contentType: "application/json", body: JSON.stringify(catalog({ launcher: { version: "1.0.9", downloadUrl: LINK, changelog: "" } })) }),
  );
  await page.addInitScript(() => {
    (window as unknown as { __opened: unknown[] }).__opened = [];
    window.open = (...args: unknown[]) => {
      (window as unknown as { __opened: unknown[] }).__opened.push(args);
      return null;
    };
  });
  await page.goto("/");
  await expect(overlay(page)).toHaveCount(0, { timeout: 20_000 });
  const opened = await page.evaluate(() => (window as unknown as { __opened: unknown[] }).__opened);
  expect(opened).toEqual([[LINK, "_blank", "noopener,noreferrer"]]);
});

test("nothing under the overlay can be reached from the keyboard; its own buttons can", async ({ page }) => {
  // The download fails once the test lets it.
  const held = compute<"download_product">(
    () =>
      new Promise((resolve) => {
        const w = window as unknown as { __release?: boolean };
        const t = setInterval(() => w.__release && (clearInterval(t), resolve({ success: false, message: "нет связи" })), 50);
      }),
  );
  const bridge = await openMain(page, { download_product: held });
  await bridge.setAnswer("fetch_url", withLauncher("1.0.8"));
  const theme = await page.locator("html").getAttribute("data-theme");
  await page.getByTestId("settings-button").click();
  await page.getByTestId("settings-check-updates").click();
  await expect(overlay(page)).toHaveAttribute("data-phase", "downloading", { timeout: 20_000 });

  // The focus starts in the overlay and never lands on anything beneath it.
  const focused = () =>
    page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return "none";
      return document.querySelector('[data-testid="update-overlay"]')?.contains(el) ? "overlay" : el.outerHTML.slice(0, 80);
    });
  expect(await focused()).toBe("overlay");
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press("Tab");
    expect(["overlay", "none"]).toContain(await focused());
    await page.keyboard.press("Enter");
    await page.keyboard.press("Space");
  }
  await expect(overlay(page)).toHaveAttribute("data-phase", "downloading");
  expect(await page.locator("html").getAttribute("data-theme")).toBe(theme);
  expect(await bridge.calls("open_url")).toHaveLength(0);
  expect(await bridge.calls("minimize_window")).toHaveLength(0);
  expect(await bridge.calls("toggle_maximize")).toHaveLength(0);
  // The overlay's own window button is one of its controls: the window can be closed from it.
  expect((await bridge.calls("close_window")).length).toBeGreaterThan(0);

  await page.evaluate(() => void ((window as unknown as { __release: boolean }).__release = true));
  await expect(overlay(page)).toHaveAttribute("data-phase", "update-available");
  // The overlay itself still holds the focus: Shift+Tab goes round to its last button, and Tab
  // from there to its first.
  await expect(overlay(page)).toBeFocused();
  await page.keyboard.press("Shift+Tab");
  await expect(page.getByRole("button", { name: "Обновить" })).toBeFocused();
  await page.keyboard.press("Tab");
  await expect(page.getByRole("button", { name: "Позже" })).toBeFocused();
  await page.keyboard.press("Tab");
  await expect(page.getByRole("button", { name: "Обновить" })).toBeFocused();
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Enter");
  await expect(overlay(page)).toHaveCount(0);
});
