// Measures one binary after another through the web driver on a private X server.
import { execSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { Driver, sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { makeSandbox } from "../tests/e2e/lib/sandbox.mjs";

const argv = process.argv.slice(2);
const opt = (n) => argv[argv.indexOf(n) + 1];
const launcher = path.resolve(opt("--launcher"));
const reference = path.resolve(opt("--reference"));
const RUNS = 5;
const CALLS = 500;
const BATCH = 20;

const xvfb = await new Promise((resolve) => {
  const p = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  p.stdio[3].on("data", (d) => resolve({ p, display: `:${String(d).trim()}` }));
});
process.env.DISPLAY = xvfb.display;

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
      const times = await session.executeAsync(
        `const done = arguments[arguments.length - 1];
         (async () => { const t = [];
           // The page's clock is coarse (1 ms): time batches of ${BATCH} calls and take the per-call figure.
           for (let b = 0; b < ${CALLS / BATCH}; b++) {
             const s = performance.now();
             for (let i = 0; i < ${BATCH}; i++) await window.korvelinShell.invoke('plugin:app|version', {});
             t.push((performance.now() - s) / ${BATCH}); }
           done(t); })();`,
      );
      trips.push(median(times));
      await sleep(2000);  // idle
      memory.push(pssKiB(descendants(driver.proc.pid)));
    } finally {
      await session.delete();
      await driver.stop();
      sandbox.cleanup();
    }
  }
  return { startup: median(startups), trip: median(trips), memory: median(memory) };
}

const mine = await measure(launcher);
const ref = await measure(reference);
xvfb.p.kill();
const f = (x, d = 1) => x.toFixed(d);
console.log(`startup to first paint: ${f(mine.startup, 0)} ms launcher, ${f(ref.startup, 0)} ms minimal page, ratio ${f(mine.startup / ref.startup, 2)} (goal <= 1.2)`);
console.log(`bridge round trip (${CALLS} calls, median of batches of ${BATCH}): ${f(mine.trip, 3)} ms launcher, ${f(ref.trip, 3)} ms minimal page, ratio ${f(mine.trip / ref.trip, 2)} (goal < 1 ms)`);
console.log(`idle memory (PSS, all processes): ${f(mine.memory / 1024)} MB launcher, ${f(ref.memory / 1024)} MB minimal page, ratio ${f(mine.memory / ref.memory, 2)} (goal <= 200 MB)`);
