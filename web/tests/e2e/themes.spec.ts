import { expect, test } from "@playwright/test";
import { openInShell } from "./frame-fixtures";
import { blockOutsideRequests } from "./support/testBridge";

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

// The token table of the three themes: [token, dark (base), light, minimal]. An "-rgb" twin holds channels.
const TOKENS: [string, string, string, string][] = [
  ["--bg-void", "#020308", "#f8f6f1", "#f8f6f1"],
  ["--bg-deep", "#050a12", "#f2efe8", "#f2efe8"],
  ["--bg-panel", "#0a121e", "#ffffff", "#ffffff"],
  ["--bg-elevated", "#0f1a2c", "#e8e3d8", "#e8e3d8"],
  ["--bg-hover", "#15243a", "#ddd6c8", "#ddd6c8"],
  ["--text", "#e0f7ff", "#1a2b4c", "#1a2b4c"],
  ["--text-dim", "#7a8ca0", "#5a6378", "#5a6378"],
  ["--text-mute", "#3a5060", "#8b93a6", "#9ca3af"],
  ["--text-mute-rgb", "58, 80, 96", "139, 147, 166", "156, 163, 175"],
  ["--border", "#1a2535", "#e2ddd2", "rgba(26, 43, 76, .07)"],
  ["--border-bright", "#2a3a4d", "#cec7b9", "rgba(26, 43, 76, .12)"],
  ["--accent", "#00e5ff", "#d42a3b", "#d42a3b"],
  ["--accent-rgb", "0, 229, 255", "212, 42, 59", "212, 42, 59"],
  ["--accent-2", "#ff0055", "#d4006a", "#c0222f"],
  ["--accent-2-rgb", "255, 0, 85", "212, 0, 106", "192, 34, 47"],
  ["--accent-3", "#b6ff00", "#6b9e00", "#d42a3b"],
  ["--accent-3-rgb", "182, 255, 0", "107, 158, 0", "212, 42, 59"],
  ["--accent-warm", "#ffaa00", "#d98a00", "#c0222f"],
  ["--accent-warm-rgb", "255, 170, 0", "217, 138, 0", "192, 34, 47"],
  ["--accent-hot", "#ff5c00", "#d64a00", "#c0222f"],
  ["--accent-hot-rgb", "255, 92, 0", "214, 74, 0", "192, 34, 47"],
  ["--accent-gold", "#ffd278", "#c9962e", "#d42a3b"],
  ["--accent-gold-rgb", "255, 210, 120", "201, 150, 46", "212, 42, 59"],
  ["--accent-blue", "#009dff", "#0072c8", "#c0222f"],
  ["--accent-blue-rgb", "0, 157, 255", "0, 114, 200", "192, 34, 47"],
  ["--card-grad-from", "#0a121e", "#ffffff", "#ffffff"],
  ["--card-grad-to", "#050810", "#f4f1ea", "#ffffff"],
  ["--slider-grad-from", "#0c1622", "#ffffff", "#ffffff"],
  ["--slider-grad-to", "#060a14", "#f4f1ea", "#ffffff"],
  ["--holo-grad-from", "#0a1522", "#ffffff", "#ffffff"],
  ["--holo-grad-to", "#050a12", "#f2eee6", "#ffffff"],
  ["--term-bg", "rgba(0, 0, 0, .45)", "rgba(26, 43, 76, .06)", "rgba(26, 43, 76, .04)"],
];

test("each theme's tokens resolve to the colours of the table; an unknown theme takes the base", async ({ page }) => {
  await blockOutsideRequests(page);
  await page.goto("/");
  const columns = { dark: 1, light: 2, minimal: 3, blue: 1 } as const;
  for (const [theme, column] of Object.entries(columns)) {
    // Each side is drawn through the style engine, so that notation does not matter: "#fff" equals "#ffffff".
    const wrong = await page.evaluate(
      ({ theme, rows }) => {
        document.documentElement.setAttribute("data-theme", theme);
        const probe = document.body.appendChild(document.createElement("span"));
        const colourOf = (css: string) => {
          probe.style.color = "";
          probe.style.color = css;
          return getComputedStyle(probe).color;
        };
        const out = [];
        for (const [token, expected] of rows) {
          const channels = token.endsWith("-rgb");
          const got = colourOf(channels ? `rgb(var(${token}))` : `var(${token})`);
          const want = colourOf(channels ? `rgb(${expected})` : expected);
          if (got !== want) out.push(`${token}: ${got}, not ${want}`);
        }
        probe.remove();
        return out;
      },
      { theme, rows: TOKENS.map((r) => [r[0], r[column]]) },
    );
    expect(wrong, `theme ${theme}`).toEqual([]);
  }
});
