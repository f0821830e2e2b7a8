// Fresh HOME and XDG folders for every test, so that nothing leaks between runs.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export function makeSandbox(name) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `korvelin-e2e-${name}-`));
  const dirs = {
    HOME: path.join(root, "home"),
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_STATE_HOME: path.join(root, "state"),
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    MESA_SHADER_CACHE_DIR: path.join(root, "mesa"),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true });
  const env = { ...process.env, ...dirs, NO_AT_BRIDGE: "1" };
  return {
    root,
    env,
    dirs,
    logFile: path.join(dirs.XDG_STATE_HOME, "korvelin-launcher", "logs", "launcher.log"),
    stateFile: path.join(dirs.XDG_CONFIG_HOME, "ru.korvelin.launcher", ".window-state.json"),
    installRoot: path.join(dirs.HOME, "KORVELIN"),
    cleanup() {
      // The web view's helper processes may still be writing their caches as they end.
      try {
        fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch {
        // a leftover temporary folder is not a failure of the test
      }
    },
  };
}
