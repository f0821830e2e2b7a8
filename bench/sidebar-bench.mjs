// The sidebar with many products, in Debian's Chromium as bench/chromium-bench.mjs runs the page
// (software compositing, 1280x800, the page tests' bridge stand-in): the page's built-in catalog
// with its products made up to N (200 and 10,000 by default) and every product checked at start.
// Per N, ROUNDS rounds (default 3) of one fresh browser each, medians printed:
// - the main screen: from the page's start to the first frame that shows the main screen with
//   every product's row, the intro's button pressed as soon as it takes a press;
// - checked: from the page's start to the first frame after the answer to the last product's
//   check has been written (each answered "not installed"), at most ROUND_LIMIT_MS;
// - a click to the next frame: CLICKS presses (default 20) on two sidebar rows in turn, once the
//   start-up checks have settled, each from the press's input time to the next frame; median and
//   slowest.
//
// With --compare <another built page>, both builds in one run, their rounds alternating.
import fs from "node:fs";
import path from "node:path";
import { sleep } from "../tests/e2e/lib/webdriver.mjs";
import { findChromium, servePage, withChromium } from "./chromium.mjs";
import { startDisplay } from "./display.mjs";
import { median } from "./idle.mjs";

const argv = process.argv.slice(2);
const opt = (n) => argv[argv.indexOf(n) + 1];
const pageDirs = [opt("--page"), ...(argv.includes("--compare") ? [opt("--compare")] : [])].map((d) => path.resolve(d));
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const CLICKS = Number(process.env.CLICKS ?? 20);
const SIZES = (process.env.SIDEBAR_SIZES ?? "200,10000").split(",").map(Number);
// How long one round may take: the page before the mend took about 20 s to its main screen with 10,000.
const ROUND_LIMIT_MS = 300_000;

const executable = findChromium();
if (!executable) {
  console.log("sidebar: skipped (no chromium)");
  process.exit(0);
}

/**
 * The page's own catalog with its products made up to n by copies of the first one, and its
 * launcher record at the running version, so that no update is offered.
 */
function catalogWith(base, n) {
  const products = [...base.products];
  const model = base.products[0];
  for (let i = products.length; i < n; i++) {
    products.push({ ...model, id: `bench-product-${i}`, name: `Продукт ${i}`, installPath: `Bench\\P${i}` });
  }
  return { ...base, launcher: { ...base.launcher, version: "1.0.7" }, products };
}

// Runs in the page: presses the intro's button once it takes one, and answers the time of the
// first frame that shows the main screen with `rows` product rows.
function mainScreenAt(rows) {
  return new Promise((resolve) => {
    const look = () => {
      const button = document.querySelector('[data-testid="intro-screen"] button');
      const overlay = document.querySelector('[data-testid="update-overlay"]');
      if (button && !overlay) button.click();
      const shown = !document.querySelector('[data-testid="intro-screen"]') && document.querySelectorAll('[data-testid^="sidebar-item-"]').length >= rows;
      if (shown) requestAnimationFrame(() => resolve(performance.now()));
      else setTimeout(look, 50);
    };
    look();
  });
}

// Runs in the page: the time of the first frame after the answers to `checks` is_installed calls
// have been taken in, or null once the page has run `limit` ms. The stand-in answers each call
// on a timer of its own, in order, so a timer set after the last call runs after its answer.
function checkedAt({ checks, limit }) {
  const asked = () => window.__korvelinTestBridge.calls.filter((c) => c.cmd === "is_installed").length;
  return new Promise((resolve) => {
    const look = () => {
      if (asked() >= checks) setTimeout(() => requestAnimationFrame((t) => resolve(t)), 0);
      else if (performance.now() > limit) resolve(null);
      else setTimeout(look, 20);
    };
    look();
  });
}

// Runs in the page: from now on every click's input time to the next frame is kept.
function recordClicks() {
  window.__clickFrames = [];
  window.addEventListener("click", (e) => {
    const at = e.timeStamp;
    requestAnimationFrame(() => window.__clickFrames.push(performance.now() - at));
  });
}

async function round(base, page, n) {
  const catalog = catalogWith(base, n);
  const checked = catalog.products.filter((p) => p.category === "product" && p.status !== "in-dev").length;
  const answers = { is_installed: false };
  return withChromium({ executable, url: `${page.origin}/`, catalog, answers }, async (s) => {
    s.page.setDefaultTimeout(ROUND_LIMIT_MS);
    const main = await s.page.evaluate(mainScreenAt, n);
    const calm = await s.page.evaluate(checkedAt, { checks: checked, limit: ROUND_LIMIT_MS });
    if (calm === null) return { main, calm, clicks: [] };
    await sleep(2000);
    await s.page.evaluate(recordClicks);
    const rows = base.products.slice(1, 3).map((p) => s.page.getByTestId(`sidebar-item-${p.id}`));
    for (let i = 0; i < CLICKS; i++) {
      await rows[i % 2].click();
      // past the main area's 900 ms load bar, so each press meets the screen at rest
      await sleep(1000);
    }
    const clicks = await s.page.evaluate(() => window.__clickFrames);
    return { main, calm, clicks };
  });
}

const xvfb = await startDisplay();
const runs = pageDirs.map((dir) => ({ dir, page: null, bySize: new Map(SIZES.map((n) => [n, []])) }));
try {
  for (const run of runs) run.page = await servePage(run.dir);
  const base = JSON.parse(fs.readFileSync(path.join(pageDirs[0], "content.json"), "utf8"));
  for (let r = 0; r < ROUNDS; r++) {
    for (const n of SIZES) {
      for (const run of r % 2 ? [...runs].reverse() : runs) {
        const result = await round(base, run.page, n);
        console.error(`sidebar: round ${r + 1}, ${n} products: main screen at ${Math.round(result.main)} ms, checked at ${result.calm === null ? "-" : Math.round(result.calm)} ms`);
        run.bySize.get(n).push(result);
      }
    }
  }
} finally {
  for (const run of runs) run.page?.stop();
  xvfb.p.kill();
}

const ms = (x) => `${Math.round(x)} ms`;
for (const { dir, bySize } of runs) {
  if (runs.length > 1) console.log(`sidebar: the page in ${path.relative(process.cwd(), dir) || dir}`);
  for (const [n, rounds] of bySize) {
    const main = median(rounds.map((r) => r.main));
    const atRest = rounds.filter((r) => r.calm !== null);
    const rest = atRest.length === rounds.length ? ms(median(rounds.map((r) => r.calm))) : `not within ${ROUND_LIMIT_MS / 1000} s in ${rounds.length - atRest.length} of ${rounds.length}`;
    const clicks = atRest.flatMap((r) => r.clicks);
    const clickFigure = clicks.length
      ? `${ms(median(atRest.map((r) => median(r.clicks))))} median, ${ms(Math.max(...clicks))} slowest of ${clicks.length}`
      : "not taken";
    console.log(
      `sidebar with ${n.toLocaleString("en")} products (Chromium, software compositing, median of ${ROUNDS}): ` +
        `main screen ${ms(main)} and every check shown ${rest} from the page's start; a click to the next frame ${clickFigure}`,
    );
  }
}
