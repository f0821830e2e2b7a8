import { expect, test } from "@playwright/test";
import { openInShell } from "./frame-fixtures";

// Screenshots of the frame in each theme, kept with the run's results for a look by eye.
test("the frame in the three themes", async ({ page }, testInfo) => {
  await openInShell(page, {
    is_installed: true,
    get_installed_version: "2.4.1.0",
    ping_host: 42,
    downloads_dir_size: 318,
  });
  await page.getByTestId("sidebar-item-cloud-sync").hover();
  await page.mouse.move(640, 400);
  for (const theme of ["dark", "light", "minimal"]) {
    await expect(page.locator("html")).toHaveAttribute("data-theme", theme);
    await expect(page.getByTestId("load-bar")).toHaveCount(0);
    await expect(page.getByTestId("sidebar-item-nexus-guard")).toHaveAttribute("data-status", "installed");
    const path = testInfo.outputPath(`frame-${theme}.png`);
    await page.screenshot({ path, animations: "disabled" });
    await testInfo.attach(`frame-${theme}`, { path, contentType: "image/png" });
    await page.getByTestId("theme-button").click();
  }
});
