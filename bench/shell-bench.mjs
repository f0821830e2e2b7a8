// Measures one binary after another through the web driver on a private X server.
import { execSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { Driver, sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { makeSandbox } from "../tests/e2e/lib/sandbox.mjs";
import { watchFrames } from "../tests/e2e/lib/frames.mjs";
import { VendorServer } from "../tests/e2e/lib/vendor.mjs";
import { startDisplay } from "./display.mjs";

const argv = process.argv.slice(2);
const opt = (n) => argv[argv.indexOf(n) + 1];
const launcher = path.resolve(opt("--launcher"));
const reference = path.resolve(opt("--reference"));
// The idle figures come from the launcher built against the local vendor server, on its demo catalog.
const demo = argv.includes("--demo") ? path.resolve(opt("--demo")) : null;
const vendorServer = argv.includes("--vendor-server") ? path.resolve(opt("--vendor-server")) : null;
const origin = opt("--origin");
const frameProbe = argv.includes("--frame-probe") ? path.resolve(opt("--frame-probe")) : null;
const IDLE_SECS = Number(process.env.IDLE_SECS ?? 10);
const RUNS = 5;
const CALLS = 500;
const BATCH = 20;

const xvfb = await startDisplay();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function descendants(pid) {
  const out = [];
  const all = execSync("ps -e -o pid=,ppid=").toString().trim().split("\n").map((l) => l.trim().split(/\s+/).map(Number));
  const walk = (p) => {
    for (const [child, parent] of all) if (parent === p) { out.push(child); walk(child); }
  };
  walk(pid);
  return out;
}

function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch {}
  }
  return total;
}

async function measure(binary) {
  const startups = [];
  const trips = [];
  const memory = [];
  for (let run = 0; run < RUNS; run++) {
    const sandbox = makeSandbox("bench");
    const driver = new Driver(sandbox.env);
    await driver.start();
    const t0 = Date.now();
    const session = await driver.newSession(binary);
    try {
      const fcp = await waitFor(
        () => session.execute(`const e = performance.getEntriesByType('paint').find(p => p.name === 'first-contentful-paint');
                                return e ? performance.timeOrigin + e.startTime : null;`),
        { what: "first paint", interval: 20 },
      );
      startups.push(fcp - t0);
      await waitFor(() => session.execute("return !!window.korvelinShell"), { what: "the bridge" });
      trips.push(await roundTrip(session));
      await sleep(2000);  // idle
      memory.push(pssKiB(descendants(driver.proc.pid)));
    } finally {
      await session.delete();
      await driver.stop();
      await sandbox.cleanup();
    }
  }
  return { startup: median(startups), trip: median(trips), memory: median(memory) };
}

const LIGHT_VOID = "#f8f6f1";

/** One session of the binary in the sandbox; the window closes when `steps` is done. */
async function oneSession(binary, sandbox, steps) {
  const driver = new Driver(sandbox.env);
  await driver.start();
  const t0 = Date.now();
  const s = await driver.newSession(binary);
  try {
    return await steps(s, t0);
  } finally {
    await s.delete();
    await driver.stop();
  }
}

/** The colour of the window's first mapped frame at a start after the light theme was chosen. */
async function firstFrames(binary) {
  const colours = [];
  for (let run = 0; run < 3; run++) {
    const sandbox = makeSandbox("bench-frame");
    try {
      await oneSession(binary, sandbox, async (s) => {
        await waitFor(() => s.execute(`return document.documentElement.getAttribute("data-theme") === "dark"`), {
          what: "the start theme",
        });
        await s.execute(`localStorage.setItem("korvelin-theme", "light"); setTimeout(() => location.reload(), 0);`);
        await waitFor(() => s.execute(`return document.readyState === "complete" &&
          document.documentElement.getAttribute("data-theme") === "light"`), { what: "the light theme" });
        await sleep(2000);  // the web view writes its storage to disk a moment later
      });
      const probe = watchFrames(frameProbe, { wmClass: path.basename(binary), forMs: 200 });
      await probe.ready;
      try {
        await oneSession(binary, sandbox, async () => colours.push((await probe.frames)[0].dominant));
      } finally {
        probe.stop();
      }
    } finally {
      await sandbox.cleanup();
    }
  }
  return colours;
}

/**
 * From exec until a real click on the intro's enter button takes effect (the intro leaves).
 * The button is clicked through the web driver, again and again while something covers it.
 */
async function enterClicks(binary) {
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    const sandbox = makeSandbox("bench-enter");
    try {
      times.push(await oneSession(binary, sandbox, (s, t0) => waitFor(async () => {
        const found = await s.cmd("POST", "/element", { using: "css selector", value: '[data-testid="intro-screen"] button' }).catch(() => null);
        if (!found) return null;
        await s.cmd("POST", `/element/${Object.values(found.value)[0]}/click`, {}).catch(() => null);
        return (await s.execute(`return !document.querySelector('[data-testid="intro-screen"]')`)) ? Date.now() - t0 : null;
      }, { what: "a click on the intro's enter button", interval: 10, timeout: 60000 })));
    } finally {
      await sandbox.cleanup();
    }
  }
  return median(times);
}

// CPU time (1/100 s ticks) of one process, user and system.
function ticks(pid) {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}

/** CPU of all the processes under the driver over IDLE_SECS, in % of one core, and their PSS at the end. */
async function idle(root) {
  const before = new Map(descendants(root).map((p) => [p, ticks(p)]));
  await sleep(IDLE_SECS * 1000);
  const now = descendants(root);
  let cpu = 0;
  for (const p of now) if (before.has(p)) cpu += ticks(p) - before.get(p);
  return { cpu: cpu / IDLE_SECS, memory: pssKiB(now) };
}

/** Round trip of the bridge, median of batches, while the page does whatever it does. */
async function roundTrip(session) {
  const times = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     (async () => { const t = [];
       for (let b = 0; b < ${CALLS / BATCH}; b++) {
         const s = performance.now();
         for (let i = 0; i < ${BATCH}; i++) await window.korvelinShell.invoke('plugin:app|version', {});
         t.push((performance.now() - s) / ${BATCH}); }
       done(t); })();`,
  );
  return median(times);
}

/** One session as a user has it: a window manager, the window focused, nothing touched. */
async function atRest(binary, steps) {
  const sandbox = makeSandbox("rest");
  const wm = spawn("openbox", [], { env: sandbox.env, stdio: "ignore" });
  const server = vendorServer && binary === demo ? await new VendorServer({ vendorServer, e2eOrigin: origin }, sandbox).start() : null;
  const driver = new Driver(sandbox.env);
  await driver.start();
  const session = await driver.newSession(binary);
  try {
    await waitFor(() => session.execute("return document.readyState === 'complete'"), { what: "the page", timeout: 60000 });
    return await steps(session, driver.proc.pid);
  } finally {
    await session.delete();
    await driver.stop();
    await server?.stop();
    wm.kill("SIGTERM");
    await sandbox.cleanup();
  }
}

async function restFigures() {
  const out = {};
  out.demo = await atRest(demo, async (s, pid) => {
    const r = {};
    await sleep(6000);  // the update check closes its overlay by itself
    r.intro = await idle(pid);
    await waitFor(
      () => s.execute(`const b = document.querySelector('[data-testid="intro-screen"] button'); if (b) { b.click(); return true; } return false;`),
      { what: "the intro's button", timeout: 20000 },
    );
    await sleep(4000);
    r.main = await idle(pid);
    r.mainTrip = await roundTrip(s);
    await s.invoke("minimize_window");
    await sleep(3000);
    r.minimized = await idle(pid);
    return r;
  });
  out.ref = await atRest(reference, async (s, pid) => {
    await sleep(3000);
    return idle(pid);
  });
  return out;
}

const mine = await measure(launcher);
const ref = await measure(reference);
const frames = frameProbe ? await firstFrames(launcher) : null;
const enter = await enterClicks(launcher);
const rest = demo ? await restFigures() : null;
xvfb.p.kill();
const f = (x, d = 1) => x.toFixed(d);
console.log(`startup to first paint: ${f(mine.startup, 0)} ms launcher, ${f(ref.startup, 0)} ms minimal page, ratio ${f(mine.startup / ref.startup, 2)} (goal <= 1.3)`);
if (frames) {
  const saved = frames.filter((c) => c === LIGHT_VOID).length;
  console.log(`first frame of the window, saved theme light: ${[...new Set(frames)].join(", ")}, the saved theme's void (${LIGHT_VOID}) in ${saved} of ${frames.length} starts`);
}
console.log(`the intro's enter button accepts a click: ${f(enter, 0)} ms launcher, ratio ${f(enter / ref.startup, 2)} to the minimal page's first paint (goal <= 1.5)`);
console.log(`bridge round trip (${CALLS} calls, median of batches of ${BATCH}): ${f(mine.trip, 3)} ms launcher, ${f(ref.trip, 3)} ms minimal page, ratio ${f(mine.trip / ref.trip, 2)} (goal < 1 ms)`);
console.log(`idle memory (PSS, all processes): ${f(mine.memory / 1024)} MB launcher, ${f(ref.memory / 1024)} MB minimal page, ratio ${f(mine.memory / ref.memory, 2)} (goal <= 1.5)`);
if (rest) {
  const d = rest.demo;
  const cpu = (x) => `${f(x.cpu, 0)} %`;
  console.log(`idle CPU over ${IDLE_SECS} s (demo catalog, dark theme, focused): intro ${cpu(d.intro)}, main screen ${cpu(d.main)}, minimized ${cpu(d.minimized)}, minimal page ${cpu(rest.ref)} (goal <= 25 %, minimized <= 2 %)`);
  const mem = (x) => `${f(x.memory / 1024, 0)} MB (${f(x.memory / rest.ref.memory, 2)})`;
  console.log(`idle memory (PSS, all processes, demo catalog): intro ${mem(d.intro)}, main screen ${mem(d.main)}, minimal page ${f(rest.ref.memory / 1024, 0)} MB (goal <= 1.5)`);
  console.log(`bridge round trip while the main screen animates: ${f(d.mainTrip, 3)} ms (goal < 1 ms)`);
}
