// Development aid: where the time from exec to the page's first paint goes. Starts each binary
// in turn, round after round (so that other work on the machine falls on all of them alike), a
// fresh sandbox and web driver each, and prints the medians of each step of every binary: exec,
// the web process started, the navigation, the document parsed, DOMContentLoaded, the page's own
// performance marks (of a page built with them), the first contentful paint, and with --screen
// the first frame on the X screen that is not a single colour. The web view keeps no resource
// timing for the application's scheme: a page's script shows through its marks only.
//
//   node bench/startup-breakdown.mjs [--rounds 7] [--each] [--cold] [--screen <frame probe>] name=<binary>[,<argument>|VARIABLE=value...] ...
//
// --each prints every start's steps as it ends. The starts share the graphics driver's shader
// cache, warmed by one start of each binary that is not counted; --cold gives every start an
// empty one, as on a machine's first start. The times are in ms from the moment the web driver is
// asked for the session (as the start-up figure of bench/shell-bench.mjs counts them); the
// processes' start comes from /proc, to 10 ms.
import fs from "node:fs";
import path from "node:path";
import { Driver, sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { makeSandbox } from "../tests/e2e/lib/sandbox.mjs";
import { watchFrames } from "../tests/e2e/lib/frames.mjs";
import { descendants, firstPaintAt, median } from "./idle.mjs";
import { startDisplay } from "./display.mjs";

const argv = process.argv.slice(2);
const opt = (n) => (argv.includes(n) ? argv[argv.indexOf(n) + 1] : null);
const ROUNDS = Number(opt("--rounds") ?? 7);
const probe = opt("--screen") ? path.resolve(opt("--screen")) : null;
const each = argv.includes("--each");
const cold = argv.includes("--cold");
const variants = argv.filter((a) => /^[\w.-]+=/.test(a)).map((a) => {
  const [name, rest] = a.split(/=(.*)/s);
  const [binary, ...extra] = rest.split(",");
  // After the binary: its arguments, and VARIABLE=value for its environment.
  const env = Object.fromEntries(extra.filter((x) => /^[A-Z_]+=/.test(x)).map((x) => x.split(/=(.*)/s).slice(0, 2)));
  const args = extra.filter((x) => !/^[A-Z_]+=/.test(x));
  return { name, binary: path.resolve(binary), args, env, runs: [] };
});
if (variants.length === 0) {
  console.error("usage: startup-breakdown.mjs [--rounds N] [--screen probe] name=binary ...");
  process.exit(2);
}

/** Wall-clock start of a process, from its start in clock ticks after boot. */
function startedAt(pid) {
  const ticks = Number(fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[19]);
  const uptime = Number(fs.readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - (uptime - ticks / 100) * 1000;
}

const comm = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};

const PAGE_TIMES = `
  const t = performance.timing;
  const rel = (x) => (x ? x - performance.timeOrigin : null);
  return {
    origin: performance.timeOrigin,
    doc: rel(t.responseEnd),
    parsed: rel(t.domInteractive),
    dcl: rel(t.domContentLoadedEventEnd),
    load: rel(t.loadEventEnd),
    marks: performance.getEntriesByType("mark").map((e) => [e.name, e.startTime]),
  };`;

async function oneStart(v) {
  const sandbox = makeSandbox("startup", { coldShaders: cold });
  const driver = new Driver({ ...sandbox.env, ...v.env });
  await driver.start();
  const screen = probe ? watchFrames(probe, { wmClass: path.basename(v.binary), forMs: 30000 }) : null;
  await screen?.ready;
  const t0 = Date.now();
  const session = await driver.newSession(v.binary, v.args);
  try {
    const fcp = await firstPaintAt(session, { timeout: screen ? 10000 : 15000 }).catch((e) => {
      if (!screen) throw e;
      return null;  // a page without text or images has none; its frames on the screen still count
    });
    await sleep(1500);  // the images and whatever the page does next
    const page = await session.execute(PAGE_TIMES);
    const shell = descendants(driver.proc.pid)[0];
    const row = { nav: page.origin - t0 };
    if (fcp !== null) row.fcp = fcp - t0;
    row.exec = startedAt(shell) - t0;
    for (const pid of descendants(shell)) {
      if (comm(pid).startsWith("WebKitWebProces")) row.webProcess = startedAt(pid) - t0;
    }
    for (const key of ["doc", "parsed", "dcl", "load"]) if (page[key] !== null) row[key] = page.origin + page[key] - t0;
    for (const [name, at] of page.marks) row[`mark ${name}`] = page.origin + at - t0;
    if (screen) {
      await waitFor(() => screen.sofar().some((f) => f.share < 0.999), { what: "the page on the screen", timeout: 30000 }).catch(() => {});
      screen.stop();
      const frames = await screen.frames.catch(() => []);
      if (frames.length) {
        row["screen: window mapped"] = frames[0].wall - t0;
        const drawn = frames.find((f) => f.share < 0.999);
        if (drawn) row["screen: first frame not one colour"] = drawn.wall - t0;
      }
    }
    return row;
  } finally {
    screen?.stop();
    await session.delete();
    await driver.stop();
    await sandbox.cleanup();
  }
}

const xvfb = await startDisplay();
try {
  // The graphics driver compiles the page's shaders once a machine and keeps them: one start of
  // each binary that is not counted, unless --cold asks for a machine's first start every time.
  if (!cold) {
    for (const v of variants) await oneStart(v).catch((e) => console.error(`${v.name}, warming up: ${e.message}`));
  }
  for (let round = 0; round < ROUNDS; round++) {
    // Each round starts with another binary, so that none is always first after a pause.
    for (let i = 0; i < variants.length; i++) {
      const v = variants[(round + i) % variants.length];
      try {
        const row = await oneStart(v);
        v.runs.push(row);
        if (each) console.error(`${v.name}: ${Object.entries(row).sort((a, b) => a[1] - b[1]).map(([k, t]) => `${k} ${t.toFixed(0)}`).join(", ")}`);
      } catch (e) {
        console.error(`${v.name}, round ${round + 1}: ${e.message}`);
      }
    }
    process.stderr.write(`round ${round + 1} of ${ROUNDS}\n`);
  }
} finally {
  xvfb.p.kill();
}

const order = ["exec", "webProcess", "nav", "doc"];
for (const v of variants) {
  if (!v.runs.length) continue;
  const keys = [...new Set(v.runs.flatMap((r) => Object.keys(r)))].filter((k) => k !== "fcp");
  keys.sort((a, b) => {
    const ia = order.indexOf(a), ib = order.indexOf(b);
    if (ia >= 0 || ib >= 0) return (ia < 0 ? 99 : ia) - (ib < 0 ? 99 : ib);
    return median(v.runs.map((r) => r[a] ?? Infinity)) - median(v.runs.map((r) => r[b] ?? Infinity));
  });
  const fcps = v.runs.map((r) => r.fcp).filter((x) => x !== undefined);
  console.log(`\n${v.name} (${v.binary}), ${v.runs.length} starts`);
  if (fcps.length) {
    console.log(`  first contentful paint  median ${median(fcps).toFixed(0)} ms  (${[...fcps].sort((a, b) => a - b).map((x) => x.toFixed(0)).join(" ")})`);
    // Without the noise of the process start: from the navigation on.
    const afterNav = v.runs.filter((r) => r.fcp !== undefined).map((r) => r.fcp - r.nav);
    console.log(`  of it after the navigation started      ${median(afterNav).toFixed(0).padStart(6)} ms`);
  }
  for (const k of keys) {
    const xs = v.runs.map((r) => r[k]).filter((x) => x !== undefined);
    console.log(`  ${k.padEnd(40)} ${median(xs).toFixed(0).padStart(6)} ms   (${xs.length} of ${v.runs.length})`);
  }
}
if (variants.length > 1) {
  const base = median(variants[0].runs.map((r) => r.fcp));
  console.log("\nfirst contentful paint against the first binary:");
  for (const v of variants) console.log(`  ${v.name.padEnd(20)} ${(median(v.runs.map((r) => r.fcp)) / base).toFixed(2)}`);
}
