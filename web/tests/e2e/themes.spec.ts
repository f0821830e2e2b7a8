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

test("the theme button drops its hover look when the pointer leaves after a click", async ({ page }) => {
  await openInShell(page, { is_installed: false, ping_host: 42, downloads_dir_size: 0 });
  const button = page.getByTestId("theme-button");
  const box = (await button.boundingBox())!;
  for (const theme of ["light", "minimal", "dark"]) {
    // The press lands on the icon, which the click swaps for the next theme's.
    await button.click();
    await expect(page.locator("html")).toHaveAttribute("data-theme", theme);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height + 120, { steps: 4 });
    await expect(button).toHaveCSS("background-color", "rgba(0, 0, 0, 0)");
    const look = await button.evaluate((b) => ({ color: b.style.color, border: b.style.borderColor }));
    expect(look).toEqual({ color: "var(--text-dim)", border: "var(--border-bright)" });
  }
});
