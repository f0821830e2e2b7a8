// The launcher's own window: page host, bridge, single instance, window state, root folder.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { zipOf } from "./lib/bad-files.mjs";
import { chooseLightTheme, LIGHT_VOID, watchFrames } from "./lib/frames.mjs";
import { Driver, sleep, waitFor } from "./lib/webdriver.mjs";
import { makeSandbox } from "./lib/sandbox.mjs";

// Holds a read lease on a new, empty file: another process's open of it for writing waits until the
// lease is let go (or the system's break time runs out). Perl is part of every Debian system.
// A write lease on an existing file: anyone's open of it waits until the lease is let go.
async function holdLease(file) {
  const child = spawn("perl", ["-e", `
    $SIG{IO} = "IGNORE";  # how the system tells the holder that an open waits
    open(my $f, "+<", $ARGV[0]) or die "open: $!";
    fcntl($f, 1024, 1) or die "lease: $!";  # F_SETLEASE, F_WRLCK
    $| = 1; print "held\n";
    <STDIN>;
    fcntl($f, 1024, 2);  # F_UNLCK
  `, file], { stdio: ["pipe", "pipe", "inherit"] });
  const ended = new Promise((done) => child.on("exit", done));
  await new Promise((done, fail) => {
    child.stdout.once("data", done);
    child.once("exit", (code) => fail(new Error(`no lease on ${file} (perl ended with ${code})`)));
  });
  let released;
  return {
    release: () => (released ??= (child.stdin.end(), ended)),
  };
}

const BANNER = "INFO === КОРВЕЛИН VOLT-DECK лаунчер запущен (v3.0.0) ===";

async function withLauncher(sandbox, config, fn) {
  const driver = new Driver(sandbox.env);
  await driver.start();
  let session;
  try {
    session = await driver.newSession(config.launcher);
    await session.waitForPage();
    await fn(session);
  } finally {
    await session?.delete();
    await driver.stop();
  }
}

function run(binary, args, options) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { ...options, stdio: "ignore" });
    const timer = setTimeout(() => child.kill("SIGKILL"), 15000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

const banners = (sandbox) =>
  fs.existsSync(sandbox.logFile) ? fs.readFileSync(sandbox.logFile, "utf8").split("\n").filter((l) => l.endsWith(BANNER)) : [];

export const tests = [
  {
    name: "the embedded page loads and commands round-trip through the bridge",
    async fn(config) {
      const sandbox = makeSandbox("bridge");
      try {
        await withLauncher(sandbox, config, async (s) => {
          assert.match(await s.execute("return location.href"), /^korvelin:\/\/localhost\//);
          assert.equal(await s.execute("return document.title"), "КОРВЕЛИН // VOLT-DECK");
          assert.deepEqual(await s.invoke("plugin:app|version"), { ok: true, value: "1.0.7" });
          assert.deepEqual(await s.invoke("is_installed", { installDir: "/nonexistent/korvelin" }), { ok: true, value: false });
          const wrongType = await s.invoke("open_url", { url: 5 });
          assert.equal(wrongType.ok, false);
          assert.match(wrongType.error, /"url"/);
          assert.match(wrongType.error, /"open_url"/);
          const unknown = await s.invoke("Open_url", {});
          assert.equal(unknown.ok, false);
          assert.match(unknown.error, /not found/);
          // Built-ins that would move, resize or full-screen the window are refused.
          for (const refused of ["plugin:window|set_size", "plugin:window|set_position", "plugin:window|set_fullscreen"]) {
            const r = await s.invoke(refused, {});
            assert.equal(r.ok, false, refused);
          }
          // The root folder exists once the window is up; the scripts came with their type.
          await waitFor(() => fs.existsSync(sandbox.installRoot), { what: "the root folder" });
          const scriptType = await s.executeAsync(`const done = arguments[0];
            const src = document.querySelector('script[type=module]').src;
            fetch(src).then(r => done(r.headers.get('content-type')), e => done(String(e)));`);
          assert.equal(scriptType, "text/javascript");
          // Navigation away from the app's own origin is refused.
          await s.execute("location.href = 'http://127.0.0.1:9/'");
          await new Promise((r) => setTimeout(r, 500));
          assert.match(await s.execute("return location.href"), /^korvelin:\/\/localhost\//);
        });
        assert.equal(banners(sandbox).length, 1);
      } finally {
        await sandbox.cleanup();
      }
    },
  },
  {
    name: "a second start hands over, exits 0 and brings the first window forward",
    async fn(config) {
      const sandbox = makeSandbox("second");
      try {
        await withLauncher(sandbox, config, async (s) => {
          await s.invoke("minimize_window");
          await waitFor(async () => (await s.invoke("plugin:window|is_minimized")).value === true, {
            what: "the window to minimize",
          });
          const code = await run(config.launcher, ["--from-second", "arg with blank"], { env: sandbox.env, cwd: "/" });
          assert.equal(code, 0);
          await waitFor(async () => (await s.invoke("plugin:window|is_minimized")).value === false, {
            what: "the window to come forward",
          });
          assert.equal((await s.invoke("plugin:window|is_visible")).value, true);
        });
        assert.equal(banners(sandbox).length, 2);
      } finally {
        await sandbox.cleanup();
      }
    },
  },
  {
    name: "closing writes the window state and the next start restores it",
    async fn(config) {
      const sandbox = makeSandbox("state");
      try {
        await withLauncher(sandbox, config, async (s) => {
          assert.deepEqual((await s.invoke("plugin:window|inner_size")).value, { width: 1280, height: 800 });
          await s.invoke("toggle_maximize");
          await waitFor(async () => (await s.invoke("plugin:window|is_maximized")).value === true, { what: "maximize" });
          await s.invoke("close_window").catch(() => {});  // the window may go before the answer
          await waitFor(() => fs.existsSync(sandbox.stateFile), { what: "the window-state file" });
        });
        const saved = JSON.parse(fs.readFileSync(sandbox.stateFile, "utf8")).main;
        assert.equal(saved.maximized, true);
        assert.equal(saved.width, 1280);
        assert.equal(saved.height, 800);
        for (const key of ["x", "y", "prev_x", "prev_y", "visible", "decorated", "fullscreen"]) assert.ok(key in saved, key);
        await withLauncher(sandbox, config, async (s) => {
          await waitFor(async () => (await s.invoke("plugin:window|is_maximized")).value === true, {
            what: "the restored maximized state",
          });
          await s.invoke("toggle_maximize");
          await waitFor(async () => (await s.invoke("plugin:window|is_maximized")).value === false, { what: "restore" });
          await waitFor(async () => {
            const size = (await s.invoke("plugin:window|inner_size")).value;
            return size.width === 1280 && size.height === 800;
          }, { what: "the saved normal size" });
        });
      } finally {
        await sandbox.cleanup();
      }
    },
  },
  {
    name: "a saved size far beyond the screen opens fitted to the screen, never below the minimum",
    async fn(config) {
      const sandbox = makeSandbox("huge-state");
      try {
        fs.mkdirSync(path.dirname(sandbox.stateFile), { recursive: true });
        const hostile = { width: 32000, height: 32000, x: 0, y: 0, prev_x: 0, prev_y: 0 };
        fs.writeFileSync(sandbox.stateFile, JSON.stringify({
          main: { ...hostile, maximized: false, visible: true, decorated: false, fullscreen: false },
        }));
        await withLauncher(sandbox, config, async (s) => {
          const size = (await s.invoke("plugin:window|inner_size")).value;
          // The private X server's screen is 1920x1080.
          assert.ok(size.width >= 1024 && size.width <= 1920, JSON.stringify(size));
          assert.ok(size.height >= 680 && size.height <= 1080, JSON.stringify(size));
          const place = await s.execute("return [screenX, screenY]");
          assert.ok(place[0] >= 0 && place[1] >= 0 && place[0] + size.width <= 1920 && place[1] + size.height <= 1080,
            JSON.stringify({ place, size }));
          await s.invoke("close_window").catch(() => {});  // the window may go before the answer
          await waitFor(() => JSON.parse(fs.readFileSync(sandbox.stateFile, "utf8")).main.width !== hostile.width, {
            what: "the fitted size written back",
          });
        });
      } finally {
        await sandbox.cleanup();
      }
    },
  },
  {
    name: "calls are served only from the main frame of the launcher's own page",
    async fn(config) {
      const sandbox = makeSandbox("frames");
      try {
        await withLauncher(sandbox, config, async (s) => {
          // A frame inside the page, and a post that does not come through the bridge: the
          // handlers are there in every frame, but nothing sent that way is served.
          const answers = await s.executeAsync(`const done = arguments[arguments.length - 1];
            const frame = document.createElement("iframe");
            frame.style.display = "none";
            document.body.appendChild(frame);
            const inner = frame.contentWindow.webkit.messageHandlers;
            const outcome = (sent) => sent.then((v) => "served " + JSON.stringify(v), (e) => "refused " + String(e));
            Promise.all([
              outcome(inner.korvelin.postMessage({ cmd: "plugin:app|version", args: {} })),
              outcome(inner.korvelin.postMessage({ key: "guess", cmd: "plugin:app|version", args: {} })),
              outcome(inner.korvelinVoid.postMessage("#ff0000")),
              outcome(window.webkit.messageHandlers.korvelin.postMessage({ cmd: "plugin:app|version", args: {} })),
            ]).then(done, (e) => done(String(e)));`);
          assert.ok(Array.isArray(answers), String(answers));
          for (const answer of answers) assert.match(answer, /^refused /, JSON.stringify(answers));
          assert.match(answers[0], /main frame/);
          // The page's own bridge still is.
          assert.deepEqual(await s.invoke("plugin:app|version"), { ok: true, value: "1.0.7" });
        });
        if (fs.existsSync(sandbox.stateFile)) {
          assert.notEqual(JSON.parse(fs.readFileSync(sandbox.stateFile, "utf8")).main.background, "#ff0000");
        }
      } finally {
        await sandbox.cleanup();
      }
    },
  },
  {
    name: "after the light theme was chosen, the next start shows its void colour from the first frame",
    async fn(config) {
      const sandbox = makeSandbox("first-frame");
      try {
        await withLauncher(sandbox, config, async (s) => {
          await chooseLightTheme(s);
          await s.invoke("close_window").catch(() => {});  // the window may go before the answer
          await waitFor(() => fs.existsSync(sandbox.stateFile), { what: "the window-state file" });
        });
        assert.equal(JSON.parse(fs.readFileSync(sandbox.stateFile, "utf8")).main.background, LIGHT_VOID);

        const probe = watchFrames(config.frameProbe, { wmClass: "korvelin-launcher", forMs: 30000 });
        await probe.ready;
        try {
          await withLauncher(sandbox, config, async () => {
            await waitFor(() => probe.sofar().some((f) => f.share < 1), { what: "the page on screen", timeout: 30000 });
          });
        } finally {
          probe.stop();
        }
        const frames = await probe.frames;
        // From the moment it is mapped until the page shows, the window is the light void and
        // nothing else: never white, never the dark theme's void.
        const shown = frames.findIndex((f) => f.share < 1);
        const summary = frames.slice(0, shown + 1).map((f) => `${f.t} ms ${f.dominant} ${f.share}`).join(", ");
        assert.equal(frames[0].dominant, LIGHT_VOID, summary);
        for (const f of frames.slice(0, shown)) assert.equal(f.dominant, LIGHT_VOID, summary);
      } finally {
        await sandbox.cleanup();
      }
    },
  },
  {
    name: "closing the window during a download ends the process with 0 and writes the window state",
    async fn(config) {
      const sandbox = makeSandbox("close-downloading");
      // A body that keeps coming until the client goes away.
      const server = http.createServer((req, res) => {
        res.writeHead(200, { "Content-Length": String(1 << 30), "Content-Type": "application/octet-stream" });
        const piece = Buffer.alloc(64 * 1024, 7);
        const timer = setInterval(() => res.write(piece), 5);
        res.on("close", () => clearInterval(timer));
      });
      await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
      // The launcher runs under a shell that notes its exit status for the test.
      const statusFile = path.join(sandbox.root, "exit-status");
      const wrapper = path.join(sandbox.root, "launcher.sh");
      fs.writeFileSync(wrapper, `#!/bin/sh\n"${config.launcher}" "$@"\necho $? > "${statusFile}"\n`, { mode: 0o755 });
      try {
        await withLauncher(sandbox, { ...config, launcher: wrapper }, async (s) => {
          await s.executeAsync(`const url = arguments[0], done = arguments[arguments.length - 1];
            const shell = window.korvelinShell;
            window.__progress = 0;
            const id = shell.registerCallback(() => { window.__progress++; });
            shell.invoke("plugin:event|listen", { event: "download-progress", handler: id }).then(() => {
              shell.invoke("download_product", { productId: "p", url }).catch(() => {});
              done(true);
            });`, [`http://127.0.0.1:${server.address().port}/big.bin`]);
          await waitFor(async () => (await s.execute("return window.__progress")) > 20, { what: "progress events" });
          await s.invoke("close_window").catch(() => {});  // the window may go before the answer
          await waitFor(() => fs.existsSync(statusFile), { what: "the launcher to end" });
        });
        assert.equal(fs.readFileSync(statusFile, "utf8").trim(), "0");
        assert.ok(fs.existsSync(sandbox.stateFile), "the window-state file");
      } finally {
        server.closeAllConnections?.();
        server.close();
        await sandbox.cleanup();
      }
    },
  },
  {
    name: "the window answers other calls while install_portable is still extracting",
    async fn(config) {
      const sandbox = makeSandbox("busy");
      const archive = path.join(sandbox.root, "Slow.zip");
      const into = path.join(sandbox.installRoot, "Slow");
      fs.writeFileSync(archive, zipOf([["slow.bin", "slow"], ["Slow.exe", "MZ"]]));
      fs.mkdirSync(into, { recursive: true });
      // The extraction, its folder made, waits in the archive's opening while the lease is held.
      const holder = await holdLease(archive);
      const release = () => holder.release();
      let valve;
      try {
        await withLauncher(sandbox, config, async (s) => {
          valve = setTimeout(release, 20000);  // a window held by the extraction cannot hang the test
          await s.execute(`window.__install = { done: false };
            window.korvelinShell.invoke("install_portable", arguments[0]).then(
              (v) => Object.assign(window.__install, { done: true, value: v }),
              (e) => Object.assign(window.__install, { done: true, error: String(e) }));`, [{ archivePath: archive, installDir: into }]);
          assert.deepEqual(await s.invoke("plugin:app|version"), { ok: true, value: "1.0.7" });
          assert.deepEqual(await s.invoke("is_installed", { installDir: into }), { ok: true, value: false });
          assert.equal(await s.execute("return window.__install.done"), false);
          await release();
          const answer = await waitFor(() => s.execute("return window.__install.done && window.__install"), {
            what: "the extraction's answer",
          });
          assert.equal(answer.value?.success, true, JSON.stringify(answer));
          assert.equal(answer.value.message, `Распаковано файлов: 2 → ${into}`);
          assert.deepEqual(await s.invoke("is_installed", { installDir: into }), { ok: true, value: true });
        });
      } finally {
        clearTimeout(valve);
        await release();
        await sandbox.cleanup();
      }
    },
  },
];
