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

/** CPU of all the processes under root over secs, in % of one core, and their PSS at the end. */
export async function idle(root, secs) {
  const before = new Map(descendants(root).map((p) => [p, ticks(p)]));
  await sleep(secs * 1000);
  const now = descendants(root);
  let cpu = 0;
  for (const p of now) if (before.has(p)) cpu += ticks(p) - before.get(p);
  return { cpu: cpu / secs, memory: pssKiB(now) };
}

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
