// Fresh HOME and XDG folders for every test, so that nothing leaks between runs.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { sleep } from "./webdriver.mjs";

/** The processes still running with this sandbox's HOME: the web view's helpers, started products. */
export function processesOf(home) {
  const mark = `HOME=${home}\0`;
  const pids = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      if ((fs.readFileSync(`/proc/${name}/environ`, "latin1") + "\0").includes(mark)) pids.push(Number(name));
    } catch {
      // gone already, or not ours to read
    }
  }
  return pids;
}

/** Every sandbox made in this run, so that the runner can tell whether one was left behind. */
export const sandboxRoots = [];

/**
 * The graphics driver's compiled shaders, shared by this run's sandboxes. A machine compiles them
 * at its first start and keeps them (without a graphics card that took the first frame from about
 * 1.4 s to 5 s here); every start after that, which is what a test or a start-up figure is about,
 * finds them. `coldShaders` gives a sandbox a cache of its own, as on a machine's first start.
 */
let sharedShaders;
function shaderCache() {
  if (!sharedShaders) {
    sharedShaders = fs.mkdtempSync(path.join(os.tmpdir(), "korvelin-e2e-shaders-"));
    process.on("exit", () => fs.rmSync(sharedShaders, { recursive: true, force: true }));
  }
  return sharedShaders;
}

export function makeSandbox(name, { coldShaders = false } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `korvelin-e2e-${name}-`));
  sandboxRoots.push(root);
  const dirs = {
    HOME: path.join(root, "home"),
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_STATE_HOME: path.join(root, "state"),
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    MESA_SHADER_CACHE_DIR: coldShaders ? path.join(root, "mesa") : shaderCache(),
    // The web view's sound client otherwise makes a folder of its own in the temporary folder.
    XDG_RUNTIME_DIR: path.join(root, "runtime"),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const env = { ...process.env, ...dirs, NO_AT_BRIDGE: "1" };
  return {
    root,
    env,
    dirs,
    logFile: path.join(dirs.XDG_STATE_HOME, "korvelin-launcher", "logs", "launcher.log"),
    stateFile: path.join(dirs.XDG_CONFIG_HOME, "ru.korvelin.launcher", ".window-state.json"),
    installRoot: path.join(dirs.HOME, "KORVELIN"),
    /**
     * Removes the sandbox once nothing runs in it any more: the web view's helper processes
     * outlive the window for a moment and would create their folders in it again. Those still
     * there after a few seconds are ended.
     */
    async cleanup() {
      for (let i = 0; i < 50 && processesOf(dirs.HOME).length > 0; i++) await sleep(100);
      for (const pid of processesOf(dirs.HOME)) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // ended meanwhile
        }
      }
      for (let i = 0; i < 20 && processesOf(dirs.HOME).length > 0; i++) await sleep(100);
      try {
        fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch {
        // the runner reports a sandbox left behind; the test's own outcome stays in front
      }
    },
  };
}
