// Measures one binary after another through the web driver on a private X server.
import path from "node:path";
import { Driver, sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { makeSandbox } from "../tests/e2e/lib/sandbox.mjs";
import { atRest, descendants, enterMain, idle, pssKiB } from "./idle.mjs";
import { startDisplay } from "./display.mjs";

const argv = process.argv.slice(2);
const opt = (n) => argv[argv.indexOf(n) + 1];
const launcher = path.resolve(opt("--launcher"));
const reference = path.resolve(opt("--reference"));
// The idle figures come from the launcher built against the local vendor server, on its demo catalog.
const demo = argv.includes("--demo") ? path.resolve(opt("--demo")) : null;
const vendorServer = argv.includes("--vendor-server") ? path.resolve(opt("--vendor-server")) : null;
const origin = opt("--origin");
const IDLE_SECS = Number(process.env.IDLE_SECS ?? 10);
const RUNS = 5;
const CALLS = 500;
const BATCH = 20;

const xvfb = await startDisplay();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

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

async function restFigures() {
  const out = {};
  const server = vendorServer ? { vendorServer, e2eOrigin: origin } : null;
  out.demo = await atRest(demo, async (s, pid) => {
    const r = {};
    await sleep(6000);  // the update check closes its overlay by itself
    r.intro = await idle(pid, IDLE_SECS);
    await enterMain(s);
    await sleep(4000);
    r.main = await idle(pid, IDLE_SECS);
    r.mainTrip = await roundTrip(s);
    await s.invoke("minimize_window");
    await sleep(3000);
    r.minimized = await idle(pid, IDLE_SECS);
    return r;
  }, { server });
  out.ref = await atRest(reference, async (s, pid) => {
    await sleep(3000);
    return idle(pid, IDLE_SECS);
  });
  return out;
}

const mine = await measure(launcher);
const ref = await measure(reference);
const rest = demo ? await restFigures() : null;
xvfb.p.kill();
const f = (x, d = 1) => x.toFixed(d);
console.log(`startup to first paint: ${f(mine.startup, 0)} ms launcher, ${f(ref.startup, 0)} ms minimal page, ratio ${f(mine.startup / ref.startup, 2)} (goal <= 1.3)`);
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
