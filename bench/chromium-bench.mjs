// The page at rest in Debian's Chromium with software compositing, beside a minimal page in the
// same run: ROUNDS rounds (default 3) of one fresh browser for the launcher's page (intro, then
// the main screen) and one for the minimal page, the order flipping each round; medians printed.
import path from "node:path";
import { sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { findChromium, restFigures, servedCatalog, servePage, waitForIntro, withChromium } from "./chromium.mjs";
import { startDisplay } from "./display.mjs";
import { enterMain, median } from "./idle.mjs";

const argv = process.argv.slice(2);
const opt = (n) => argv[argv.indexOf(n) + 1];
const pageDir = path.resolve(opt("--page"));
const vendorServer = path.resolve(opt("--vendor-server"));
const origin = opt("--origin");
const SECS = Number(process.env.IDLE_SECS ?? 10);
const FPS_SECS = Number(process.env.FPS_SECS ?? 5);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const MINIMAL = "<!doctype html><html><head><meta charset=utf-8><title>minimal</title></head><body><h1>minimal page</h1></body></html>";

const executable = findChromium();
if (!executable) {
  console.log("chromium: skipped (no chromium)");
  process.exit(0);
}

const MAIN_READY = `return !document.querySelector('[data-testid="intro-screen"]') && document.querySelectorAll('[data-testid="news-card"]').length > 0;`;

async function launcherRound(catalog, page) {
  return withChromium({ executable, url: `${page.origin}/`, catalog }, async (s) => {
    await waitForIntro(s);
    await sleep(2000);
    const intro = await restFigures(s, SECS, FPS_SECS);
    await enterMain(s);
    await waitFor(() => s.run(MAIN_READY), { what: "the main screen", timeout: 20000 });
    await sleep(4000);
    const main = await restFigures(s, SECS, FPS_SECS);
    return { intro, main };
  });
}

const minimalRound = () => withChromium({ executable, html: MINIMAL }, async (s) => {
  await sleep(2000);
  return restFigures(s, SECS, FPS_SECS);
});

const xvfb = await startDisplay();
const rounds = [];
let page = null;
try {
  const catalog = await servedCatalog(vendorServer, origin);
  page = await servePage(pageDir);
  for (let r = 0; r < ROUNDS; r++) {
    const round = {};
    for (const which of r % 2 ? ["minimal", "launcher"] : ["launcher", "minimal"]) {
      if (which === "launcher") Object.assign(round, await launcherRound(catalog, page));
      else round.minimal = await minimalRound();
    }
    rounds.push(round);
  }
} finally {
  page?.stop();
  xvfb.p.kill();
}

const f = (x, d = 1) => x.toFixed(d);
const screens = [["intro", "intro"], ["main", "main screen"], ["minimal", "minimal page"]];
const med = (screen, key) => median(rounds.map((r) => r[screen][key]));
const line = (what, fmt, goal) =>
  console.log(`chromium ${what} (software compositing, 1280x800, ${SECS} s at rest, median of ${ROUNDS}): ` +
    `${screens.map(([k, name]) => `${name} ${fmt(k)}`).join(", ")}${goal ? ` (${goal})` : ""}`);
line("frames a second (requestAnimationFrame)", (k) => f(med(k, "fps")), "goal >= 58");
line("CPU, all browser processes", (k) => `${f(med(k, "cpu"), 0)} %`);
line("compositor thread, the busier of the page's and the display's", (k) =>
  `${f(med(k, "compositor"), 0)} % (page ${f(med(k, "renderer"), 0)}, display ${f(med(k, "display"), 0)})`, "goal < 50 %");
line("page main-thread work, DevTools TaskDuration", (k) =>
  `${f(med(k, "task"))} % (script ${f(med(k, "script"))} / layout ${f(med(k, "layout"))} / style ${f(med(k, "style"))})`, "goal <= 2 %");
line("memory, PSS of all browser processes", (k) => `${f(med(k, "memory") / 1024, 0)} MB`);
const others = rounds.flatMap((r) => screens.map(([k]) => r[k].others));
console.log(`chromium: other work on the machine before the windows: ${f(median(others), 0)} % of a core (median), ${f(Math.max(...others), 0)} % at most`);
