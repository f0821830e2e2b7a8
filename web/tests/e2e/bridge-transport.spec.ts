// The shell's bridge script (src/shell/bridge_script.js) on the "message" transport, as the
// Windows view gives it: a chrome.webview whose postMessage sends text and whose "message"
// events bring answers and event batches. The stand-in channel is in every document, as the
// engine puts it there, and carries what a document posts to the test, which plays the host.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { expect, test, type Frame, type Page } from "@playwright/test";
// The page's own declaration of window.korvelinShell.
import type {} from "../../src/shell/bridge";

const OWN = "http://korvelin.localhost";
const FOREIGN = "http://elsewhere.localhost";
const KEY = "frame-key-7f3c";

const bridgeSource = readFileSync(fileURLToPath(new URL("../../../src/shell/bridge_script.js", import.meta.url)), "utf8");

function bridgeScript(): string {
  return bridgeSource
    .replaceAll("__TRANSPORT__", '{ kind: "message", channel: window.chrome.webview }')
    .replaceAll("__FRAME_KEY__", JSON.stringify(KEY))
    .replaceAll("__OWN_PAGES__", JSON.stringify([`${OWN}/`]))
    .replaceAll("__PLATFORM__", JSON.stringify({ installRoot: "C:\\KORVELIN", separator: "\\" }));
}

// The engine's channel: present in every document before any script of it. What a document
// posts reaches the test as a console line, which no page script can intercept once the
// channel holds the console's function.
const POSTED = "posted to the host:";
const standInChannel = `(() => {
  const target = new EventTarget();
  const tell = console.debug.bind(console);
  const from = window.top === window ? "top " : "frame ";
  const where = from + String(document.location.href) + " ";
  const webview = {
    postMessage(message) { tell("${POSTED}" + where + (typeof message === "string" ? message : "not-text")); },
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
  };
  window.chrome = window.chrome || {};
  window.chrome.webview = webview;
  Object.defineProperty(window, "__fromHost", {
    value: (data) => target.dispatchEvent(new MessageEvent("message", { data })),
  });
})();`;

interface Posted {
  top: boolean;
  address: string;
  message: Record<string, unknown>;
}

async function withHost(page: Page) {
  const posted: Posted[] = [];
  page.on("console", (line) => {
    const text = line.text();
    if (!text.startsWith(POSTED)) return;
    const [from, address, ...rest] = text.slice(POSTED.length).split(" ");
    const body = rest.join(" ");
    posted.push({ top: from === "top", address, message: body === "not-text" ? {} : JSON.parse(body) });
  });
  await page.addInitScript(standInChannel);
  await page.addInitScript(bridgeScript());
  const answer = (frame: Frame, data: unknown) =>
    frame.evaluate((d) => (window as unknown as { __fromHost(d: unknown): void }).__fromHost(d), data);
  return { posted, answer };
}

async function servePages(page: Page) {
  const html = (body: string) => `<!doctype html><html><body>${body}</body></html>`;
  await page.route(`${OWN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    const body =
      path === "/index.html"
        ? html(`<iframe name="own" src="${OWN}/frame.html"></iframe><iframe name="foreign" src="${FOREIGN}/frame.html"></iframe>`)
        : html("frame");
    return route.fulfill({ contentType: "text/html", body });
  });
  await page.route(`${FOREIGN}/**`, (route) => route.fulfill({ contentType: "text/html", body: html("elsewhere") }));
}

const hasShell = (frame: Frame) => frame.evaluate(() => typeof window.korvelinShell);

test.beforeEach(async ({ page }) => {
  await servePages(page);
});

test("the shell is installed only in the top document of our own origin", async ({ page }) => {
  await withHost(page);
  await page.goto(`${OWN}/index.html`);
  await expect.poll(() => page.frames().length).toBe(3);
  expect(await hasShell(page.mainFrame())).toBe("object");
  expect(await hasShell(page.frame("own")!)).toBe("undefined");
  expect(await hasShell(page.frame("foreign")!)).toBe("undefined");
  expect(await page.evaluate(() => window.korvelinShell!.platform)).toEqual({ installRoot: "C:\\KORVELIN", separator: "\\" });

  // Another origin's top document, and one that merely begins with our host's name.
  for (const address of [`${FOREIGN}/index.html`, "http://korvelin.localhost.elsewhere.localhost/index.html"]) {
    await page.route(address, (route) => route.fulfill({ contentType: "text/html", body: "<p>x</p>" }));
    await page.goto(address);
    expect(await hasShell(page.mainFrame()), address).toBe("undefined");
  }
});

test("every call carries the key; answers are matched by id, whatever their order", async ({ page }) => {
  const host = await withHost(page);
  await page.goto(`${OWN}/index.html`);
  await page.evaluate(() => {
    const shell = window.korvelinShell!;
    const w = window as unknown as { results: unknown[] };
    w.results = [];
    const note = (i: number) => (p: Promise<unknown>) =>
      p.then((v) => (w.results[i] = { value: v }), (e) => (w.results[i] = { error: e }));
    note(0)(shell.invoke("is_installed", { installDir: "C:\\A" }));
    note(1)(shell.invoke("ping_host", {}));
    note(2)(shell.invoke("install_portable", new Uint8Array([1, 2]) as unknown as Record<string, unknown>));
    note(3)(shell.invoke("downloads_dir_size"));
  });
  await expect.poll(() => host.posted.length).toBe(4);
  for (const p of host.posted) {
    expect(p.message.key).toBe(KEY);
    expect(p).toMatchObject({ top: true, address: `${OWN}/index.html` });
  }
  const [a, b, c, d] = host.posted.map((p) => p.message);
  expect(a).toMatchObject({ cmd: "is_installed", args: { installDir: "C:\\A" } });
  expect(c).toMatchObject({ cmd: "install_portable", raw: true });
  expect(d).toMatchObject({ cmd: "downloads_dir_size", args: {} });
  expect(new Set([a.id, b.id, c.id, d.id]).size).toBe(4);

  // Later calls answered first; an answer to no call, and a second answer to one, change nothing.
  await host.answer(page.mainFrame(), { id: d.id, ok: true, value: 12 });
  await host.answer(page.mainFrame(), { id: b.id, ok: false, error: "нет связи" });
  await host.answer(page.mainFrame(), { id: 999, ok: true, value: "stray" });
  await host.answer(page.mainFrame(), { id: a.id, ok: true, value: true });
  await host.answer(page.mainFrame(), { id: a.id, ok: true, value: false });
  await host.answer(page.mainFrame(), { id: c.id, ok: false, error: "raw" });
  await expect
    .poll(() => page.evaluate(() => (window as unknown as { results: unknown[] }).results))
    .toEqual([{ value: true }, { error: "нет связи" }, { error: "raw" }, { value: 12 }]);
});

test("event batches reach the registered callbacks in order", async ({ page }) => {
  const host = await withHost(page);
  await page.goto(`${OWN}/index.html`);
  const [first, second] = await page.evaluate(() => {
    const shell = window.korvelinShell!;
    const w = window as unknown as { seen: string[] };
    w.seen = [];
    const record = (name: string) => (e: { event: string; payload: unknown }) =>
      w.seen.push(`${name}:${e.event}:${JSON.stringify(e.payload)}`);
    const ids = [shell.registerCallback(record("a")), shell.registerCallback(record("b"))];
    const gone = shell.registerCallback(record("gone"));
    shell.unregisterCallback(gone);
    return ids;
  });
  const progress = (n: number) => ({ product_id: "x", progress: n });
  await host.answer(page.mainFrame(), {
    events: [
      { event: "download-progress", ids: [first, second], payload: progress(1) },
      { event: "download-progress", ids: [first, 99], payload: progress(2) },
    ],
  });
  await host.answer(page.mainFrame(), { events: [{ event: "download-progress", ids: [second], payload: progress(3) }] });
  await expect
    .poll(() => page.evaluate(() => (window as unknown as { seen: string[] }).seen))
    .toEqual([
      'a:download-progress:{"product_id":"x","progress":1}',
      'b:download-progress:{"product_id":"x","progress":1}',
      'a:download-progress:{"product_id":"x","progress":2}',
      'b:download-progress:{"product_id":"x","progress":3}',
    ]);
});

test("a page script can neither take the key nor replace the transport", async ({ page }) => {
  const host = await withHost(page);
  await page.goto(`${OWN}/index.html`);
  const tampering = await page.evaluate(() => {
    const seen: string[] = [];
    const look = (v: unknown) => seen.push(typeof v === "string" ? v : JSON.stringify(v) ?? String(v));
    // Whatever a page could hook that a call passes through.
    Object.defineProperty(Object.prototype, "toJSON", {
      configurable: true,
      value(this: Record<string, unknown>) {
        look(this.key);
        return this;
      },
    });
    const stringify = JSON.stringify;
    JSON.stringify = ((value: unknown) => (look(value), stringify(value))) as typeof JSON.stringify;
    const webview = (window as unknown as { chrome: { webview: { postMessage(m: unknown): void } } }).chrome.webview;
    webview.postMessage = (m: unknown) => look(m);
    Object.assign = ((...args: unknown[]) => (args.forEach(look), {})) as typeof Object.assign;
    const replaced: string[] = [];
    const shell = window.korvelinShell! as unknown as Record<string, unknown>;
    try {
      (window as unknown as Record<string, unknown>).korvelinShell = {};
    } catch {
      replaced.push("window.korvelinShell");
    }
    for (const name of ["invoke", "__deliver", "platform"]) {
      try {
        shell[name] = () => {};
      } catch {
        replaced.push(name);
      }
    }
    look(Object.getOwnPropertyNames(shell).map((n) => String(shell[n])).join(" "));
    void window.korvelinShell!.invoke("find_installed_exe", { exeName: "a.exe", key: "mine" });
    (window as unknown as { seen: string[] }).seen = seen;
    return { replaced, sameShell: window.korvelinShell === (shell as unknown) };
  });
  // Page scripts run in strict mode as modules do; either way nothing changed.
  expect(tampering.sameShell).toBe(true);
  await expect.poll(() => host.posted.length).toBe(1);
  expect(host.posted[0].message).toMatchObject({ key: KEY, cmd: "find_installed_exe" });
  const seen = await page.evaluate(() => (window as unknown as { seen: string[] }).seen);
  expect(seen.join("\n")).not.toContain(KEY);
  const shellNow = await page.evaluate(() => typeof window.korvelinShell!.invoke === "function");
  expect(shellNow).toBe(true);
});
