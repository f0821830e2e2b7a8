// While one command runs, the page calls a shell built-in back to back: each is answered on the
// window's main thread, so the longest wait between two answers is the longest main-loop gap.
import { spawn } from "node:child_process";
import path from "node:path";
import { Driver, sleep } from "../tests/e2e/lib/webdriver.mjs";
import { makeSandbox } from "../tests/e2e/lib/sandbox.mjs";

const argv = process.argv.slice(2);
const opt = (n) => argv[argv.indexOf(n) + 1];
const launcher = path.resolve(opt("--launcher"));
const home = path.resolve(opt("--home"));
const archive = path.resolve(opt("--archive"));
const RUNS = 3;

const xvfb = await new Promise((resolve) => {
  const p = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  p.stdio[3].on("data", (d) => resolve({ p, display: `:${String(d).trim()}` }));
});
process.env.DISPLAY = xvfb.display;

// Runs the command (none: only the probes, for a fixed time) and gives the longest gap between
// two probe answers, the command's own time and its answer.
const PROBE = `const done = arguments[arguments.length - 1];
  const [cmd, args, idleMs] = arguments;
  const shell = window.korvelinShell;
  (async () => {
    const t0 = performance.now();
    let finished = false, answer = null;
    const running = cmd
      ? shell.invoke(cmd, args).then((v) => { answer = v; }, (e) => { answer = "rejected: " + e; })
      : new Promise((r) => setTimeout(r, idleMs));
    running.finally(() => { finished = true; });
    let last = performance.now(), worst = 0, probes = 0;
    while (!finished) {
      await shell.invoke("plugin:app|version", {});
      const t = performance.now();
      worst = Math.max(worst, t - last);
      last = t;
      probes++;
    }
    await running;
    done({ worst, probes, elapsed: performance.now() - t0, answer });
  })();`;

const sandbox = makeSandbox("gap");
sandbox.env.HOME = home;
const driver = new Driver(sandbox.env);
await driver.start();
const results = { idle: [], downloads_dir_size: [], install_portable: [] };
let failure = null;
try {
  const session = await driver.newSession(launcher);
  try {
    await session.waitForPage();
    await sleep(3000);  // the page's start-up work is over
    for (let run = 0; run < RUNS; run++) {
      results.idle.push(await session.executeAsync(PROBE, [null, null, 1000]));
      results.downloads_dir_size.push(await session.executeAsync(PROBE, ["downloads_dir_size", {}]));
      const into = path.join(home, "KORVELIN", `Bench${run}`);
      results.install_portable.push(
        await session.executeAsync(PROBE, ["install_portable", { archivePath: archive, installDir: into }]),
      );
    }
  } finally {
    await session.delete();
  }
} catch (e) {
  failure = e;
} finally {
  await driver.stop();
  xvfb.p.kill();
  sandbox.cleanup();
}
if (failure) {
  console.log(`gap: failed: ${failure.message}`);
  process.exit(1);
}
const portable = results.install_portable.find((r) => !r.answer?.success);
if (portable) {
  console.log(`gap: install_portable failed: ${JSON.stringify(portable.answer)}`);
  process.exit(1);
}
const worst = (rs) => Math.max(...rs.map((r) => r.worst));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const took = (rs) => median(rs.map((r) => r.elapsed));
const f = (x) => x.toFixed(1);
console.log(`gap: longest main-loop gap, idle page: ${f(worst(results.idle))} ms`);
console.log(`gap: longest main-loop gap during downloads_dir_size (100,000 files, ${f(took(results.downloads_dir_size))} ms a call): ${f(worst(results.downloads_dir_size))} ms (goal <= 50)`);
console.log(`gap: longest main-loop gap during install_portable (200 MiB, ${f(took(results.install_portable))} ms a call): ${f(worst(results.install_portable))} ms (goal <= 50)`);
