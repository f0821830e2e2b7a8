// While the page runs one command, the window's main loop is pinged over X (main_loop_ping.py):
// the longest wait for an answer is the longest main-loop gap.
import { spawn } from "node:child_process";
import path from "node:path";
import { Driver, sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { makeSandbox } from "../tests/e2e/lib/sandbox.mjs";
import { startDisplay } from "./display.mjs";
import { median } from "./idle.mjs";

const argv = process.argv.slice(2);
const opt = (n) => argv[argv.indexOf(n) + 1];
const launcher = path.resolve(opt("--launcher"));
const home = path.resolve(opt("--home"));
const archive = path.resolve(opt("--archive"));
const RUNS = 3;

const xvfb = await startDisplay();

// The pinger of the window's main loop runs while the command runs (none: for a fixed time).
async function measure(session, cmd, args, idleMs) {
  const pinger = spawn("python3", [path.join(path.dirname(new URL(import.meta.url).pathname), "main_loop_ping.py")], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  let out = "";
  pinger.stdout.on("data", (d) => (out += d));
  const ended = new Promise((r) => pinger.on("exit", r));
  await waitFor(() => out.startsWith("ready\n") || pinger.exitCode !== null, { what: "the pinger", interval: 20, timeout: 60000 });
  const t0 = Date.now();
  const answer = cmd ? await session.invoke(cmd, args) : (await sleep(idleMs), null);
  const elapsed = Date.now() - t0;
  pinger.stdin.end();
  await ended;
  const [worst, pings, typical] = out.slice("ready\n".length).trim().split(" ").map(Number);
  if (!(pings > 0)) throw new Error(`the main-loop pinger gave no figure: ${out}`);
  return { worst, pings, typical, elapsed, answer };
}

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
      results.idle.push(await measure(session, null, null, 1000));
      results.downloads_dir_size.push(await measure(session, "downloads_dir_size", {}));
      const into = path.join(home, "KORVELIN", `Bench${run}`);
      results.install_portable.push(
        await measure(session, "install_portable", { archivePath: archive, installDir: into }),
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
  await sandbox.cleanup();
}
if (failure) {
  console.log(`gap: failed: ${failure.message}`);
  process.exit(1);
}
const portable = results.install_portable.find((r) => !r.answer?.ok || !r.answer.value?.success);
if (portable) {
  console.log(`gap: install_portable failed: ${JSON.stringify(portable.answer)}`);
  process.exit(1);
}
const worst = (rs) => Math.max(...rs.map((r) => r.worst));
const took = (rs) => median(rs.map((r) => r.elapsed));
const f = (x) => x.toFixed(1);
const typical = (rs) => f(median(rs.map((r) => r.typical)));
console.log(`gap: longest main-loop gap, idle page: ${f(worst(results.idle))} ms (median ping ${typical(results.idle)} ms)`);
console.log(`gap: longest main-loop gap during downloads_dir_size (100,000 files, ${f(took(results.downloads_dir_size))} ms a call, ${results.downloads_dir_size.map((r) => r.pings).join('/')} pings): ${f(worst(results.downloads_dir_size))} ms (median ping ${typical(results.downloads_dir_size)} ms; goal <= 50)`);
console.log(`gap: longest main-loop gap during install_portable (200 MiB, ${f(took(results.install_portable))} ms a call, ${results.install_portable.map((r) => r.pings).join('/')} pings): ${f(worst(results.install_portable))} ms (median ping ${typical(results.install_portable)} ms; goal <= 50)`);
