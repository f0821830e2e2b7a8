// CPU and memory of the launcher's processes, and the at-rest session the idle figures come from.
import { execSync, spawn } from "node:child_process";
import fs from "node:fs";
import { Driver, sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { makeSandbox } from "../tests/e2e/lib/sandbox.mjs";
import { VendorServer } from "../tests/e2e/lib/vendor.mjs";

export function descendants(pid) {
  const out = [];
  const all = execSync("ps -e -o pid=,ppid=").toString().trim().split("\n").map((l) => l.trim().split(/\s+/).map(Number));
  const walk = (p) => {
    for (const [child, parent] of all) if (parent === p) { out.push(child); walk(child); }
  };
  walk(pid);
  return out;
}

export function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch {}
  }
  return total;
}

// CPU time (1/100 s ticks) of one process, user and system.
export function ticks(pid) {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}

/** Ticks of each thread of one process whose name matches `names`: "pid/tid" -> {name, ticks}. */
export function threadTicks(pid, names) {
  const out = new Map();
  let tids = [];
  try {
    tids = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const tid of tids) {
    try {
      const s = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
      const name = s.slice(s.indexOf("(") + 1, s.lastIndexOf(")"));
      if (!names.test(name)) continue;
      const f = s.slice(s.lastIndexOf(")") + 2).split(" ");
      out.set(`${pid}/${tid}`, { name, ticks: Number(f[11]) + Number(f[12]) });
    } catch {}
  }
  return out;
}

/**
 * CPU of all the processes under root over secs, in % of one core, and their PSS at the end;
 * root itself counts with includeRoot. With `threads` (a name pattern), also the CPU of each
 * matching thread by name (threads of one name added up) and of the busiest single one.
 * `during` runs over the window; its result is returned as `result`.
 */
export async function idle(root, secs, { includeRoot = false, threads = null, during = null } = {}) {
  const tree = () => (includeRoot ? [root, ...descendants(root)] : descendants(root));
  const p0 = tree();
  const before = new Map(p0.map((p) => [p, ticks(p)]));
  const threads0 = threads ? new Map(p0.flatMap((p) => [...threadTicks(p, threads)])) : null;
  const t0 = Date.now();
  const result = during ? await during() : (await sleep(secs * 1000), undefined);
  const wall = during ? (Date.now() - t0) / 1000 : secs;
  const now = tree();
  let cpu = 0;
  for (const p of now) if (before.has(p)) cpu += ticks(p) - before.get(p);
  const out = { cpu: cpu / wall, memory: pssKiB(now), result };
  if (threads) {
    out.threads = {};
    out.busiestThread = 0;
    for (const p of now) {
      for (const [id, t] of threadTicks(p, threads)) {
        if (!threads0.has(id)) continue;
        const c = (t.ticks - threads0.get(id).ticks) / wall;
        out.threads[t.name] = (out.threads[t.name] ?? 0) + c;
        out.busiestThread = Math.max(out.busiestThread, c);
      }
    }
  }
  return out;
}

// Counts the page's requestAnimationFrame callbacks, the frames it is given; function bodies
// for the web driver's execute.
export const FRAMES_START = `window.__frames = { n: 0, run: true, t0: performance.now() };
  const f = () => { if (!window.__frames.run) return; window.__frames.n++; requestAnimationFrame(f); };
  requestAnimationFrame(f); return true;`;
export const FRAMES_STOP = "window.__frames.run = false; return { n: window.__frames.n, ms: performance.now() - window.__frames.t0 };";

/**
 * Frames drawn and the CPU of all processes under root over the same secs: frames a second and
 * CPU-seconds per frame. `run(body)` runs a function body in the page.
 */
export async function framesWindow(run, root, secs, opts = {}) {
  await run(FRAMES_START);
  const m = await idle(root, secs, opts);
  const r = await run(FRAMES_STOP);
  const fps = (r.n * 1000) / r.ms;
  return { ...m, frames: r.n, fps, cpuPerFrame: r.n ? ((m.cpu / 100) * secs) / r.n : NaN };
}

/** When the page in `session` first painted text or an image (wall clock, ms), once it has. */
export const firstPaintAt = (session, opts = {}) =>
  waitFor(
    () => session.execute(`const e = performance.getEntriesByType('paint').find(p => p.name === 'first-contentful-paint');
                           return e ? performance.timeOrigin + e.startTime : null;`),
    { what: "first paint", interval: 20, ...opts },
  );

/** Busy CPU of the whole machine, in ticks, from /proc/stat. */
function machineBusy() {
  const f = fs.readFileSync("/proc/stat", "utf8").split("\n")[0].trim().split(/\s+/).slice(1).map(Number);
  return f[0] + f[1] + f[2] + f[5] + f[6] + f[7];  // user nice system irq softirq steal
}

/** What other work on the machine (not this process and its children) used over ms, in % of a core. */
export async function othersCpu(ms = 1000) {
  const ours = () => [process.pid, ...descendants(process.pid)];
  const mine0 = new Map(ours().map((p) => [p, ticks(p)]));
  const b0 = machineBusy();
  await sleep(ms);
  const busy = machineBusy() - b0;
  let mine = 0;
  for (const p of ours()) if (mine0.has(p)) mine += ticks(p) - mine0.get(p);
  return Math.max(0, (busy - mine) / (ms / 1000));
}

/**
 * Waits, at most maxMs, until other work on the machine uses under limit % of a core over a
 * second, so that a measurement window does not start in the middle of someone's build; gives
 * the last probe.
 */
export async function waitQuiet({ limit = Number(process.env.QUIET_LIMIT ?? 150), maxMs = Number(process.env.QUIET_MAX_SECS ?? 20) * 1000 } = {}) {
  const end = Date.now() + maxMs;
  let others = await othersCpu();
  while (others > limit && Date.now() < end) {
    await sleep(2000);
    others = await othersCpu();
  }
  return others;
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/**
 * One session as a user has it: a window manager (unless wm is false), the window focused,
 * nothing touched. The vendor server runs when server is given ({vendorServer, e2eOrigin}).
 */
export async function atRest(binary, steps, { server: config = null, wm = true, args = [] } = {}) {
  const sandbox = makeSandbox("rest");
  const manager = wm ? spawn("openbox", [], { env: sandbox.env, stdio: "ignore" }) : null;
  const server = config ? await new VendorServer(config, sandbox).start() : null;
  const driver = new Driver(sandbox.env);
  await driver.start();
  const session = await driver.newSession(binary, args);
  try {
    await waitFor(() => session.execute("return document.readyState === 'complete'"), { what: "the page", timeout: 60000 });
    return await steps(session, driver.proc.pid);
  } finally {
    await session.delete();
    await driver.stop();
    await server?.stop();
    manager?.kill("SIGTERM");
    await sandbox.cleanup();
  }
}

/** Presses the intro's button once it is there. */
export function enterMain(session) {
  return waitFor(
    () => session.execute(`const b = document.querySelector('[data-testid="intro-screen"] button'); if (b) { b.click(); return true; } return false;`),
    { what: "the intro's button", timeout: 20000 },
  );
}
