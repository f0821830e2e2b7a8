// The page in Debian's Chromium, as the page tests run it (playwright-core, the built page served
// on 127.0.0.1 by their server, their bridge stand-in answering the catalog the demo vendor
// server serves), but headful under the benchmark's X server with software compositing and a
// 1280x800 viewport, and the figures of a window at rest taken from /proc and DevTools.
import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { freePort, sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { makeSandbox } from "../tests/e2e/lib/sandbox.mjs";
import { VendorServer } from "../tests/e2e/lib/vendor.mjs";
import { descendants, framesWindow, idle, waitQuiet } from "./idle.mjs";

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../web");
const require = createRequire(path.join(WEB, "package.json"));

export const FLAGS = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"];
// The renderer's compositor thread and the display compositor's (its name cut to 15 characters).
export const COMPOSITOR = /^(Compositor|VizCompositorTh)$/;
const VIEWPORT = { width: 1280, height: 800 };

/** Chromium's binary: CHROMIUM_PATH, else chromium on PATH, else Debian's own; null when there is none. */
export function findChromium(env = process.env) {
  const candidates = [
    env.CHROMIUM_PATH,
    ...(env.PATH ?? "").split(":").filter(Boolean).map((d) => path.join(d, "chromium")),
    "/usr/lib/chromium/chromium",
  ].filter(Boolean);
  return candidates.find((c) => {
    try {
      fs.accessSync(c, fs.constants.X_OK);
      return true;
    } catch {
      return false;
    }
  }) ?? null;
}

/** The page tests' bridge stand-in (a TypeScript module of theirs), compiled here for node. */
export async function testBridge() {
  const ts = require("typescript");
  const file = path.join(WEB, "tests/e2e/support/testBridge.ts");
  const js = ts.transpileModule(fs.readFileSync(file, "utf8"), {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  }).outputText;
  return import(`data:text/javascript;base64,${Buffer.from(js).toString("base64")}`);
}

/** The demo catalog as the local vendor server serves it (its origin written in), parsed. */
export async function servedCatalog(vendorServer, origin) {
  const sandbox = makeSandbox("bench-catalog");
  const server = await new VendorServer({ vendorServer, e2eOrigin: origin }, sandbox).start();
  try {
    const res = await fetch(`${origin}/download/content.json`, { signal: AbortSignal.timeout(10000) });
    return await res.json();
  } finally {
    await server.stop();
    await sandbox.cleanup();
  }
}

/** The built page served on a free loopback port by the page tests' own server; stop() ends it. */
export async function servePage(dir) {
  const port = await freePort();
  const proc = spawn(process.execPath, [path.join(WEB, "tests/e2e/support/serve.mjs")], {
    env: { ...process.env, PAGE_DIR: path.resolve(dir), PAGE_PORT: String(port) },
    stdio: "ignore",
  });
  const origin = `http://127.0.0.1:${port}`;
  const stop = () => {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGKILL");
  };
  try {
    await waitFor(async () => (await fetch(`${origin}/`, { signal: AbortSignal.timeout(2000) })).ok, { what: "the page server", timeout: 15000 });
  } catch (e) {
    stop();
    throw e;
  }
  return { origin, stop };
}

// The browser's own process: the chromium child of this process that playwright-core started.
function browserPid(known) {
  return descendants(process.pid).find((p) => {
    if (known.has(p)) return false;
    try {
      return fs.readFileSync(`/proc/${p}/comm`, "utf8").trim() === "chromium";
    } catch {
      return false;
    }
  });
}

/**
 * One fresh Chromium with one page under a window manager on the current display: the served
 * page at `url` with the bridge stand-in answering `catalog` (and `answers`, by command name), or
 * `html` as the whole page.
 * steps({page, cdp, pid, run}) runs with DevTools' performance metrics on; `run(body)` runs a
 * function body in the page. Browser and window manager always end.
 */
export async function withChromium({ executable, url = null, html = null, catalog = null, answers = {} }, steps) {
  const { chromium } = require("playwright-core");
  const manager = spawn("openbox", [], { stdio: "ignore" });
  const before = new Set(descendants(process.pid));
  let browser = null;
  let pid = null;
  try {
    browser = await chromium.launch({
      executablePath: executable,
      headless: false,
      chromiumSandbox: process.getuid?.() !== 0,
      args: FLAGS,
      timeout: 60000,
    });
    pid = browserPid(before);
    if (!pid) throw new Error("the browser's process was not found");
    const context = await browser.newContext({ viewport: VIEWPORT, locale: "ru-RU" });
    const page = await context.newPage();
    page.setDefaultTimeout(30000);
    if (catalog) {
      const { blockOutsideRequests, catalogAnswer, installTestBridge } = await testBridge();
      await blockOutsideRequests(page);
      await installTestBridge(page, { answers: { fetch_url: catalogAnswer(catalog), ...answers } });
    }
    if (url) await page.goto(url, { waitUntil: "load" });
    else await page.setContent(html, { waitUntil: "load" });
    const size = await page.evaluate("[innerWidth, innerHeight]");
    if (size[0] !== VIEWPORT.width || size[1] !== VIEWPORT.height) throw new Error(`the viewport is ${size.join("x")}, not 1280x800`);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const run = (body) => page.evaluate(`(() => { ${body} })()`);
    // execute: as a web-driver session's, so that the functions written for one work here too
    return await steps({ page, cdp, pid, run, execute: run });
  } finally {
    const left = pid ? [pid, ...descendants(pid)] : [];
    await Promise.race([browser?.close().catch(() => {}), sleep(10000)]);
    for (const p of left) {
      try {
        process.kill(p, "SIGKILL");
      } catch {}
    }
    manager.kill("SIGTERM");
  }
}

/** DevTools' cumulative performance metrics of the page, by name (durations in seconds). */
export async function metrics(cdp) {
  return Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
}

/** The page's main-thread work between two metric readings, in % of a second of their span. */
export function mainThread(a, b) {
  const span = b.Timestamp - a.Timestamp;
  const share = (k) => ((b[k] - a[k]) / span) * 100;
  return { task: share("TaskDuration"), script: share("ScriptDuration"), layout: share("LayoutDuration"), style: share("RecalcStyleDuration") };
}

/**
 * The figures of the page at rest: over secs the CPU of all browser processes, of the compositor
 * threads and the page's main-thread work, with PSS at the end; then, in a window of its own
 * (counting frames makes a still page draw), the frames a second over fpsSecs.
 */
export async function restFigures({ cdp, pid, run }, secs, fpsSecs) {
  const others = await waitQuiet();
  const a = await metrics(cdp);
  const m = await idle(pid, secs, { includeRoot: true, threads: COMPOSITOR });
  const b = await metrics(cdp);
  const f = await framesWindow(run, pid, fpsSecs, { includeRoot: true });
  return {
    cpu: m.cpu,
    memory: m.memory,
    renderer: m.threads.Compositor ?? 0,
    display: m.threads.VizCompositorTh ?? 0,
    compositor: m.busiestThread,
    ...mainThread(a, b),
    fps: f.fps,
    others,
  };
}

/** Waits for the intro with its button and without the update overlay. */
export const waitForIntro = (s) =>
  waitFor(() => s.run(`return !document.querySelector('[data-testid="update-overlay"]') && !!document.querySelector('[data-testid="intro-screen"] button');`),
    { what: "the intro without the update overlay", timeout: 30000 });

// Runs in the page: the HTML of a page that holds only the picked element (its parent with
// `parent`) and what is inside it, less `drop`, in bare copies of its ancestors (their own
// classes and styles, no other children), under all the page's style sheets and root attributes.
function bareHtml({ selector, parent, drop, still }) {
  let el = document.querySelector(selector);
  if (!el) throw new Error(`nothing on the page is ${selector}`);
  if (parent) el = el.parentElement;
  let node = el.cloneNode(true);
  if (drop) node.querySelectorAll(drop).forEach((n) => n.remove());
  if (still) node.style.animation = "none";
  for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
    const shell = a.cloneNode(false);
    shell.append(node);
    node = shell;
  }
  const quote = (v) => v.replace(/&/g, "&amp;").replace(/"/g, "&quot;");
  const attrs = [...document.documentElement.attributes].map((a) => `${a.name}="${quote(a.value)}"`).join(" ");
  // the style elements of the body too: components write key frames of their own
  const sheets = [...document.querySelectorAll('link[rel="stylesheet"], style')].map((n) => n.outerHTML).join("");
  return `<!doctype html><html ${attrs}><head><meta charset="utf-8">${sheets}</head>${node.outerHTML}</html>`;
}

/**
 * Turns the page into one effect alone, as the page draws it: `effect` names the element by
 * `selector` (with `parent`, its parent), descendants to `drop`, and `still` to take its own
 * animation away. The bare page is a new document on the page's origin, so its style sheets and
 * images load as before and nothing of the page's script (its timers, its scheduler) runs on.
 */
export async function bareEffect(page, { selector, parent = false, drop = null, still = false }) {
  const html = await page.evaluate(bareHtml, { selector, parent, drop, still });
  const url = new URL("/bare-effect.html", page.url()).href;
  const answer = (route) => route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: html });
  await page.route(url, answer);
  try {
    await page.goto(url, { waitUntil: "load" });
  } finally {
    await page.unroute(url, answer);
  }
}
