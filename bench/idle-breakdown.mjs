// Development aid: where the idle cost of the demo launcher goes. In one at-rest session it
// switches one effect off at a time through an injected style sheet, alternating off and on,
// and prints what each one saves in CPU, PSS and frames a second (counted by
// requestAnimationFrame in the same window), on the intro and on the main screen.
//
//   node bench/idle-breakdown.mjs --demo build-e2e/korvelin-launcher \
//     --vendor-server build/korvelin-vendor-server --origin <vendor origin> [--only intro|main] [--filter word]
//
// With --chromium <built page, e.g. build-e2e/dist> the same in Debian's Chromium with software
// compositing (as bench/chromium-bench.mjs runs it), where each row also says what the effect
// costs the compositor thread and the page's main thread (DevTools TaskDuration).
//
// With --timeline [--launcher <built-in catalog build>]: PSS of each process every 2 s for 30 s, with
// and without a window manager, on the demo and on the built-in catalog.
//
// With --compare <launcher A> <launcher B>: the idle figures of two builds (intro and main screen,
// IDLE_SECS each, default 10), then the main screen's frames a second and CPU-seconds a frame
// (FPS_SECS, default 5), sessions alternating A, B, B, A... (ROUNDS, default 2).
//
// SLOT_SECS (measure per slot, default 4), SETTLE_SECS (after a switch, default 1.5), PAIRS (default 3).
import fs from "node:fs";
import path from "node:path";
import { sleep } from "../tests/e2e/lib/webdriver.mjs";
import { startDisplay } from "./display.mjs";
import { atRest, descendants, enterMain, framesWindow, idle, pssKiB, waitQuiet } from "./idle.mjs";
import { COMPOSITOR, findChromium, mainThread, metrics, servedCatalog, servePage, waitForIntro, withChromium } from "./chromium.mjs";

const argv = process.argv.slice(2);
const opt = (n) => (argv.includes(n) ? argv[argv.indexOf(n) + 1] : null);
const demo = opt("--demo") ? path.resolve(opt("--demo")) : null;
const chromiumPage = opt("--chromium") ? path.resolve(opt("--chromium")) : null;
const server = { vendorServer: path.resolve(opt("--vendor-server")), e2eOrigin: opt("--origin") };
const only = opt("--only");
const filter = opt("--filter");
const SLOT = Number(process.env.SLOT_SECS ?? 4);
const SETTLE = Number(process.env.SETTLE_SECS ?? 1.5);
const PAIRS = Number(process.env.PAIRS ?? 3);

const off = (sel) => `${sel} { animation: none !important; }`;
const gone = (sel) => `${sel} { display: none !important; }`;
const COIN = '[data-testid="intro-logo"]';
const COIN_HOLDER = `div:has(> ${COIN})`;
const DETAIL = '[data-testid="news-detail"]';

const INTRO = [
  ["everything still (all animations paused)", "*, *::before, *::after { animation-play-state: paused !important; }"],
  ["coin: red pulse (drop-shadow filter)", `${off(COIN_HOLDER)} ${COIN_HOLDER} { filter: none !important; }`],
  ["coin: turning", off(COIN)],
  ["coin: 28 edge slices", gone(`${COIN} img[data-slice]`)],
  ["coin: whole", gone(COIN_HOLDER)],
  ["intro: three static sheets", gone('[data-testid="intro-screen"] > div[aria-hidden="true"]')],
  ["intro: terminal", gone('[data-testid="code-ticker"]')],
  ["intro: chart", gone('[data-testid="telemetry-chart"]')],
  ["intro: radar", gone('[data-testid="radar"]')],
  ["intro: button blur (backdrop-filter)", '[data-testid="intro-screen"] button { backdrop-filter: none !important; }'],
  ["under the intro: backdrop", gone('[data-testid="backdrop"]')],
  ["under the intro: frame", gone('[data-testid="frame"]')],
];

const MAIN = [
  ["everything still (all animations paused)", "*, *::before, *::after { animation-play-state: paused !important; }"],
  ["backdrop: whole", gone('[data-testid="backdrop"]')],
  ["backdrop: glow breath", off('[data-layer="glow"]')],
  ["backdrop: grid move", off('[data-layer="grid"]')],
  ["backdrop: crt move", off('[data-layer="crt"]')],
  ["backdrop: vignette (static)", gone('[data-layer="vignette"]')],
  ["backdrop: scan line", off('[data-layer="scan"]')],
  ["backdrop: 6 particles", off('[data-layer="particle"]')],
  ["news slider: blur of side cards", '[data-testid="news-card"] { filter: none !important; }'],
  ["news slider: whole", gone('[data-testid="news-card"]')],
  ["news card: flicker", `${DETAIL} { animation: none !important; }`],
  ["news card: beam", off(`${DETAIL} > div[style*="holoScan"]`)],
  ["news card: corners pulse", off(`${DETAIL} [data-corner]`)],
  ["news card: icon float and glow blink", off(`${DETAIL} .anim-float`) + off(`${DETAIL} div[style*="blink"]`)],
  ["news card: whole", gone(DETAIL)],
  ["sidebar: logo cube", off('[data-testid="logo-cube-stage"]')],
  ["sidebar: status dots blink", off('[data-testid="status-dot"]')],
];

// `run(body)` runs a function body in the page, through the web driver or DevTools.
const inject = (run, css) =>
  run(`let e = document.getElementById('idle-breakdown');
       if (!e) { e = document.createElement('style'); e.id = 'idle-breakdown'; document.head.appendChild(e); }
       e.textContent = ${JSON.stringify(css)}; return true;`);

/** A WebKitGTK slot: CPU and PSS of the launcher's processes and the frames a second. */
const webkitSlot = (s, pid) => async (css) => {
  const run = (body) => s.execute(body);
  await inject(run, css);
  await sleep(SETTLE * 1000);
  const m = await framesWindow(run, pid, SLOT);
  return { cpu: m.cpu, memory: m.memory, fps: m.fps };
};

/** A Chromium slot: the same of the browser's processes, its compositor thread and the page's main-thread work. */
const chromiumSlot = ({ cdp, pid, run }) => async (css) => {
  await inject(run, css);
  await sleep(SETTLE * 1000);
  const a = await metrics(cdp);
  const m = await framesWindow(run, pid, SLOT, { includeRoot: true, threads: COMPOSITOR });
  const b = await metrics(cdp);
  return { cpu: m.cpu, memory: m.memory, fps: m.fps, compositor: m.busiestThread, task: mainThread(a, b).task };
};

const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const KEYS = ["cpu", "compositor", "task", "fps", "memory"];

async function breakdown(slot, screen, variants) {
  const rows = [];
  const base = [];
  for (const [name, css] of variants) {
    if (filter && !name.includes(filter)) continue;
    await waitQuiet();
    const saved = [];
    // on, off, off, on, on, off...: each pair's order flips so that a drift cancels.
    for (let i = 0; i < PAIRS; i++) {
      const first = i % 2 === 0;
      const a = first ? await slot("") : await slot(css);
      const b = first ? await slot(css) : await slot("");
      const [on, offed] = first ? [a, b] : [b, a];
      base.push(on);
      saved.push(Object.fromEntries(KEYS.filter((k) => k in on).map((k) => [k, on[k] - offed[k]])));
    }
    const cpu = saved.map((x) => x.cpu);
    const row = { screen, name, cpuMin: Math.min(...cpu), cpuMax: Math.max(...cpu) };
    for (const k of KEYS) if (k in saved[0]) row[k] = mean(saved.map((x) => x[k]));
    row.mem = row.memory / 1024;
    rows.push(row);
    console.error(`${screen}  ${name}: ${show(row)}`);
  }
  if (!base.length) return { rows, base: null };  // the filter left nothing on this screen
  await slot("");
  const all = Object.fromEntries(KEYS.filter((k) => k in base[0]).map((k) => [k, mean(base.map((b) => b[k]))]));
  return { rows, base: { ...all, memory: all.memory / 1024 } };
}

const show = (r) =>
  `${r.cpu.toFixed(0)} % (${r.cpuMin.toFixed(0)}..${r.cpuMax.toFixed(0)})` +
  (r.compositor === undefined ? "" : `, compositor ${r.compositor.toFixed(0)} %, main thread ${r.task.toFixed(1)} %`) +
  `, ${(-r.fps).toFixed(1)} frames a second, ${r.mem.toFixed(0)} MB`;

const name = (pid) => {
  try {
    return path.basename(fs.readFileSync(`/proc/${pid}/cmdline`, "latin1").split("\0")[0]);
  } catch {
    return "?";
  }
};

async function timeline(binary, opts) {
  const rows = [];
  await atRest(binary, async (s, pid) => {
    for (let t = 0; t <= 30; t += 2) {
      const per = {};
      for (const p of descendants(pid)) per[name(p)] = (per[name(p)] ?? 0) + pssKiB([p]);
      const overlay = await s.execute(`return document.querySelectorAll('[data-testid="update-overlay"]').length`);
      rows.push(`${String(t).padStart(2)} s  overlay ${overlay}  ` +
        Object.entries(per).filter(([, v]) => v > 2048).map(([k, v]) => `${k} ${(v / 1024).toFixed(0)}`).join(", "));
      await sleep(2000);
    }
  }, opts);
  return rows;
}

const xvfb = await startDisplay();
if (argv.includes("--timeline")) {
  const builtIn = opt("--launcher") ? path.resolve(opt("--launcher")) : null;
  const runs = [
    ["demo, vendor server, openbox", demo, { server }],
    ["demo, vendor server, no window manager", demo, { server, wm: false }],
    ...(builtIn ? [["built-in catalog, openbox", builtIn, {}], ["built-in catalog, no window manager", builtIn, { wm: false }]] : []),
  ];
  try {
    for (const [what, bin, o] of runs) console.log(`${what}:\n  ${(await timeline(bin, o)).join("\n  ")}`);
  } finally {
    xvfb.p.kill();
  }
  process.exit(0);
}
if (argv.includes("--compare")) {
  const i = argv.indexOf("--compare");
  const builds = [path.resolve(argv[i + 1]), path.resolve(argv[i + 2])];
  const secs = Number(process.env.IDLE_SECS ?? 10);
  const fpsSecs = Number(process.env.FPS_SECS ?? 5);
  const figures = builds.map(() => ({ intro: [], main: [], frames: [], others: [] }));
  try {
    for (let r = 0; r < Number(process.env.ROUNDS ?? 2); r++) {
      for (const [k, bin] of (r % 2 ? [...builds].reverse() : builds).map((b) => [builds.indexOf(b), b])) {
        await atRest(bin, async (s, pid) => {
          await sleep(6000);
          figures[k].others.push(await waitQuiet());
          figures[k].intro.push(await idle(pid, secs));
          await enterMain(s);
          await sleep(4000);
          figures[k].others.push(await waitQuiet());
          figures[k].main.push(await idle(pid, secs));
          figures[k].others.push(await waitQuiet());
          figures[k].frames.push(await framesWindow((body) => s.execute(body), pid, fpsSecs));
        }, { server });
      }
    }
  } finally {
    xvfb.p.kill();
  }
  const show = (xs) => `${xs.map((x) => `${x.cpu.toFixed(0)} %`).join(" ")}, PSS ${xs.map((x) => (x.memory / 1024).toFixed(0)).join(" ")} MB`;
  const frames = (xs) => xs.map((x) => `${x.cpuPerFrame.toFixed(3)} s at ${x.fps.toFixed(1)} (${x.cpu.toFixed(0)} %)`).join(", ");
  builds.forEach((b, k) => console.log(`${b}\n  intro: ${show(figures[k].intro)}\n  main:  ${show(figures[k].main)}` +
    `\n  main, CPU-seconds a frame at frames a second: ${frames(figures[k].frames)}` +
    `\n  other work before the windows: ${figures[k].others.map((x) => x.toFixed(0)).join(" ")} % of a core`));
  process.exit(0);
}
const out = [];
try {
  if (chromiumPage) {
    const executable = findChromium();
    if (!executable) throw new Error("no chromium: set CHROMIUM_PATH");
    const catalog = await servedCatalog(server.vendorServer, server.e2eOrigin);
    const page = await servePage(chromiumPage);
    try {
      await withChromium({ executable, url: `${page.origin}/`, catalog }, async (s) => {
        await waitForIntro(s);
        await sleep(2000);
        if (only !== "main") out.push(["intro", await breakdown(chromiumSlot(s), "intro", INTRO)]);
        if (only === "intro") return;
        await enterMain(s);
        await sleep(4000);
        out.push(["main", await breakdown(chromiumSlot(s), "main", MAIN)]);
      });
    } finally {
      page.stop();
    }
  } else {
    await atRest(
      demo,
      async (s, pid) => {
        await sleep(6000);  // the update check closes its overlay by itself
        if (only !== "main") out.push(["intro", await breakdown(webkitSlot(s, pid), "intro", INTRO)]);
        if (only === "intro") return;
        await enterMain(s);
        await sleep(4000);
        out.push(["main", await breakdown(webkitSlot(s, pid), "main", MAIN)]);
      },
      { server },
    );
  }
} finally {
  xvfb.p.kill();
}

const engine = chromiumPage ? "Chromium, software compositing" : "WebKitGTK";
const inChromium = (text) => (chromiumPage ? text : "");
console.log(`| screen | switched off (${engine}) | CPU saved (% of a core, mean; min..max of ${PAIRS} pairs) |` +
  `${inChromium(" compositor thread saved (%) | main-thread work saved (TaskDuration, %) |")} frames a second gained | PSS saved (MB) |`);
console.log(`|---|---|---|${inChromium("---|---|")}---|---|`);
const cells = (r) => `${r.cpu.toFixed(0)} (${r.cpuMin.toFixed(0)}..${r.cpuMax.toFixed(0)}) |` +
  `${inChromium(` ${r.compositor?.toFixed(0)} | ${r.task?.toFixed(1)} |`)} ${(-r.fps).toFixed(1)} | ${r.mem.toFixed(0)} |`;
for (const [screen, { rows, base }] of out) {
  if (!base) continue;
  console.log(`| ${screen} | (all on: ${base.cpu.toFixed(0)} %${inChromium(`, compositor ${base.compositor?.toFixed(0)} %, main thread ${base.task?.toFixed(1)} %`)}, ` +
    `${base.fps.toFixed(1)} frames a second, ${base.memory.toFixed(0)} MB) | |${inChromium(" | |")} | |`);
  for (const r of rows) console.log(`| ${screen} | ${r.name} | ${cells(r)}`);
}
