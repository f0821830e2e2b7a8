// The page at rest in Debian's Chromium with software compositing, beside a minimal page in the
// same run: ROUNDS rounds (default 3) of one fresh browser for the launcher's page (intro, then
// the main screen) and one for the minimal page, the order flipping each round; then, in a fresh
// browser a round, the floors: each effect that a screen cannot do without alone in a bare page
// made from the page as built. Medians printed.
//
// With --compare <another built page>, the same for both builds in one run, their rounds and
// floor rounds alternating (A, B, then B, A...), each build's figures printed under its folder.
import path from "node:path";
import { sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { bareEffect, findChromium, restFigures, servedCatalog, servePage, waitForIntro, withChromium } from "./chromium.mjs";
import { startDisplay } from "./display.mjs";
import { enterMain, median } from "./idle.mjs";

const argv = process.argv.slice(2);
const opt = (n) => argv[argv.indexOf(n) + 1];
const pageDirs = [opt("--page"), ...(argv.includes("--compare") ? [opt("--compare")] : [])].map((d) => path.resolve(d));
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

/** From the intro to the main screen, once its news has come. */
async function reachMain(s) {
  await enterMain(s);
  await waitFor(() => s.run(MAIN_READY), { what: "the main screen", timeout: 20000 });
}

async function launcherRound(catalog, page) {
  return withChromium({ executable, url: `${page.origin}/`, catalog }, async (s) => {
    await waitForIntro(s);
    await sleep(2000);
    const intro = await restFigures(s, SECS, FPS_SECS);
    await reachMain(s);
    await sleep(4000);
    const main = await restFigures(s, SECS, FPS_SECS);
    return { intro, main };
  });
}

// The effects that hold the screens' compositor, each with the variants that show where its cost
// goes; `floor` marks the ones a screen's figure is held against.
const COIN = { selector: '[data-testid="intro-logo"]', parent: true };
const FLOORS = [
  { key: "coin", name: "the coin as written", screen: "intro", floor: true, ...COIN },
  { key: "pulse", name: "its red pulse over the two faces alone", screen: "intro", ...COIN, drop: "[data-slice]" },
  { key: "turn", name: "it turning without the pulse", screen: "intro", ...COIN, still: true },
  { key: "glow", name: "the backdrop's glow", screen: "main", floor: true, selector: '[data-layer="glow"]' },
  { key: "grid", name: "its grid", screen: "main", floor: true, selector: '[data-layer="grid"]' },
  { key: "crt", name: "its line texture", screen: "main", floor: true, selector: '[data-layer="crt"]' },
];

async function floorsRound(catalog, page) {
  return withChromium({ executable, url: `${page.origin}/`, catalog }, async (s) => {
    const round = {};
    for (const effect of FLOORS) {
      await s.page.goto(`${page.origin}/`, { waitUntil: "load" });
      await waitForIntro(s);
      if (effect.screen === "main") await reachMain(s);
      await bareEffect(s.page, effect);
      await sleep(2000);
      round[effect.key] = await restFigures(s, SECS, FPS_SECS);
    }
    return round;
  });
}

const minimalRound = () => withChromium({ executable, html: MINIMAL }, async (s) => {
  await sleep(2000);
  return restFigures(s, SECS, FPS_SECS);
});

const xvfb = await startDisplay();
const runs = pageDirs.map((dir) => ({ dir, rounds: [], floorRounds: [], page: null }));
const flipped = (r) => (r % 2 ? [...runs].reverse() : runs);
try {
  const catalog = await servedCatalog(vendorServer, origin);
  for (const run of runs) run.page = await servePage(run.dir);
  for (let r = 0; r < ROUNDS; r++) {
    const round = new Map(runs.map((run) => [run, {}]));
    for (const which of r % 2 ? ["minimal", ...flipped(r)] : [...flipped(r), "minimal"]) {
      if (which === "minimal") {
        const minimal = await minimalRound();
        for (const run of runs) round.get(run).minimal = minimal;
      } else Object.assign(round.get(which), await launcherRound(catalog, which.page));
    }
    for (const run of runs) run.rounds.push(round.get(run));
  }
  for (let r = 0; r < ROUNDS; r++) for (const run of flipped(r)) run.floorRounds.push(await floorsRound(catalog, run.page));
} finally {
  for (const run of runs) run.page?.stop();
  xvfb.p.kill();
}

const f = (x, d = 1) => x.toFixed(d);
const screens = [["intro", "intro"], ["main", "main screen"], ["minimal", "minimal page"]];
for (const { dir, rounds, floorRounds } of runs) {
  if (runs.length > 1) console.log(`chromium: the page in ${path.relative(process.cwd(), dir) || dir}`);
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

  const floor = (key, k) => median(floorRounds.map((r) => r[key][k]));
  console.log(`chromium floors, each effect alone in a bare page (${SECS} s at rest, median of ${ROUNDS}): ` +
    FLOORS.map((e) => `${e.name} ${f(floor(e.key, "fps"))} frames a second, compositor ${f(floor(e.key, "compositor"), 0)} %, ` +
      `main-thread work ${f(floor(e.key, "task"))} %`).join("; "));
  const held = [["intro", "intro"], ["main", "main screen"]].map(([screen, name]) => {
    const under = FLOORS.filter((e) => e.floor && e.screen === screen);
    const sum = under.reduce((t, e) => t + floor(e.key, "compositor"), 0);
    const own = med(screen, "compositor");
    return `${name} ${f(own, 0)} % = ${f(own / sum, 2)} x the floors of ${under.map((e) => e.key).join(" + ")} (${f(sum, 0)} %)`;
  });
  console.log(`chromium compositor against the floors of the effects each screen cannot do without: ${held.join(", ")} (goal <= 1.5 x)`);
}
const others = runs.flatMap(({ rounds, floorRounds }) => [
  ...rounds.flatMap((r) => screens.map(([k]) => r[k].others)),
  ...floorRounds.flatMap((r) => FLOORS.map((e) => r[e.key].others)),
]);
console.log(`chromium: other work on the machine before the windows: ${f(median(others), 0)} % of a core (median), ${f(Math.max(...others), 0)} % at most`);
