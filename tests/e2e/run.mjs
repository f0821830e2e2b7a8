// Runs the real-window tests: a private X server (with a window manager, so that
// minimize and maximize behave as on a desktop), then every tests/e2e/*.e2e.mjs in turn, or only
// the one that --script names (--script window runs window.e2e.mjs).
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { sleep } from "./lib/webdriver.mjs";
import { sandboxRoots } from "./lib/sandbox.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const option = (name) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : undefined;
};
const config = {
  launcher: path.resolve(option("--launcher") ?? path.join(here, "../../build/korvelin-launcher")),
  cmd: path.resolve(option("--cmd") ?? path.join(here, "../../build/korvelin-cmd")),
  vendorServer: path.resolve(option("--vendor-server") ?? path.join(here, "../../build/korvelin-vendor-server")),
  // A launcher built against a vendor server on this origin (make e2e-launcher).
  e2eLauncher: path.resolve(option("--e2e-launcher") ?? path.join(here, "../../build-e2e/korvelin-launcher")),
  e2eOrigin: option("--e2e-origin") ?? "http://127.0.0.1:18766",
  frameProbe: path.resolve(option("--frame-probe") ?? path.join(here, "../../build/korvelin-frame-probe")),
  script: option("--script"),
  only: option("--only"),
};

const files = fs
  .readdirSync(here)
  .filter((f) => f.endsWith(".e2e.mjs") && (!config.script || f === `${config.script}.e2e.mjs`))
  .sort();
if (files.length === 0) {
  console.log(`no script ${config.script}.e2e.mjs in ${here}`);
  process.exit(1);
}

function startDisplay() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let out = "";
    xvfb.stdio[3].on("data", (d) => {
      out += d;
      if (out.includes("\n")) resolve({ xvfb, display: `:${out.trim()}` });
    });
    xvfb.on("error", reject);
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

const { xvfb, display } = await startDisplay();
process.env.DISPLAY = display;
let wm;
if (spawnSync("sh", ["-c", "command -v openbox"]).status === 0) {
  wm = spawn("openbox", ["--sm-disable"], { stdio: "ignore", env: { ...process.env, DISPLAY: display } });
  await sleep(500);
}

// A test that fails is run once more (E2E_RETRIES): one that then passes is reported as flaky,
// with its first failure, so that a rare fault stays visible without failing the run.
const RETRIES = Number(process.env.E2E_RETRIES ?? 1);
// The message as the test left it (a failed window adds what the launcher left behind to it)
// with the frames of the stack, which keeps the message the error was made with.
const describe = (e) =>
  e instanceof Error ? [e.message, ...(e.stack ?? "").split("\n").filter((l) => /^\s+at /.test(l))].join("\n") : String(e);
let passed = 0;
let failed = 0;
let flaky = 0;
for (const file of files) {
  const { tests } = await import(path.join(here, file));
  for (const t of tests) {
    if (config.only && !t.name.includes(config.only)) continue;
    const failures = [];
    for (let attempt = 0; attempt <= RETRIES; attempt++) {
      const started = Date.now();
      try {
        await t.fn(config);
        if (failures.length === 0) {
          passed++;
          console.log(`ok   ${file} › ${t.name} (${Date.now() - started} ms)`);
        } else {
          flaky++;
          console.log(`FLAKY ${file} › ${t.name}: passed on attempt ${attempt + 1}; it failed first with\n     ${failures.join("\n     ")}`);
        }
        break;
      } catch (e) {
        failures.push(describe(e));
        if (attempt === RETRIES) {
          failed++;
          console.log(`FAIL ${file} › ${t.name}\n     ${failures.join("\n     ")}`);
        }
      }
    }
  }
}
// Nothing of a test may stay behind in the temporary folder.
await sleep(1000);
for (const root of sandboxRoots.filter((r) => fs.existsSync(r))) {
  failed++;
  console.log(`FAIL a sandbox was left behind: ${root}`);
  fs.rmSync(root, { recursive: true, force: true });
}
wm?.kill();
xvfb.kill();
console.log(`${passed} passed, ${flaky} flaky, ${failed} failed`);
process.exit(failed ? 1 : 0);
