// Page tests in Debian's Chromium against the built page on 127.0.0.1.
//
//   npm run build && npm test                   unit tests, then all of these (against ../dist)
//   npx playwright test                          these only, against ../dist
//   npx playwright test tests/e2e/frame.spec.ts  one file (add -g "title" for one test)
//   PAGE_DIR=../build-page npx playwright test   another build (npx vite build --outDir ../build-page)
//
// The browser is never downloaded: CHROMIUM_PATH or /usr/bin/chromium is used.
import { defineConfig, devices } from "@playwright/test";

// Fixed once in the main process and inherited by the workers, so that
// parallel runs from different checkouts rarely meet on one port.
process.env.PAGE_PORT ??= String(20000 + (process.pid % 20000));
const port = Number(process.env.PAGE_PORT);

export default defineConfig({
  testDir: "tests/e2e",
  testMatch: "**/*.spec.ts",
  outputDir: process.env.PW_OUTPUT_DIR ?? "test-results",
  fullyParallel: true,
  // The page animates a lot and renders in software here; keep the browsers few and the limits roomy.
  workers: Number(process.env.PW_WORKERS ?? 2),
  timeout: 90_000,
  // A failed test runs once more; one that then passes is listed as flaky, not hidden.
  retries: Number(process.env.PW_RETRIES ?? 1),
  expect: { timeout: 15_000 },
  reporter: [["list"]],
  use: {
    ...devices["Desktop Chrome"],
    baseURL: `http://127.0.0.1:${port}`,
    viewport: { width: 1280, height: 800 },
    locale: "ru-RU",
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
      ],
    },
  },
  webServer: {
    command: "node tests/e2e/support/serve.mjs",
    url: `http://127.0.0.1:${port}/`,
    reuseExistingServer: false,
    stdout: "ignore",
    env: { PAGE_DIR: process.env.PAGE_DIR ?? "../dist", PAGE_PORT: String(port) },
  },
});
