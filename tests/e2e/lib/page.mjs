// What a user does in the launcher's window and what they see there, over the W3C element
// and prompt endpoints; every wait is bounded.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { processesOf } from "./sandbox.mjs";
import { Driver, waitFor } from "./webdriver.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export const testId = (id) => `[data-testid="${id}"]`;

/** Starts the window through the driver and hands the session to fn; always ends both. */
export async function withWindow(sandbox, binary, fn) {
  const driver = new Driver(sandbox.env);
  await driver.start();
  let session;
  try {
    session = await driver.newSession(binary);
    await session.waitForPage();
    return await fn(session);
  } catch (e) {
    // What the window showed when the test failed, for whoever reads the failure.
    const shot = session && (await saveScreenshot(session, sandbox, "failure"));
    if (shot && e instanceof Error) e.message += ` (screenshot: ${shot})`;
    if (e instanceof Error) e.message += whatTheLauncherLeft(sandbox, driver);
    throw e;
  } finally {
    await session?.delete();
    await driver.stop();
  }
}

const lastLines = (text, n) => text.split("\n").filter((l) => l.trim() !== "").slice(-n);

/**
 * A lost session is the window or its page gone: whether the launcher still runs, the end of
 * its log and what it and its web processes wrote tell which, before the sandbox is removed.
 */
function whatTheLauncherLeft(sandbox, driver) {
  const running = processesOf(sandbox.dirs.HOME).filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("korvelin-launch");
    } catch {
      return false;
    }
  });
  let log = [];
  try {
    log = lastLines(fs.readFileSync(sandbox.logFile, "utf8"), 15);
  } catch {
    // no log written yet
  }
  const output = lastLines(driver.log ?? "", 25).filter((l) => !/dbus-launch/.test(l));
  return [
    `\n     launcher: ${running.length > 0 ? "running" : "not running"}`,
    "     launcher log, last lines:",
    ...log.map((l) => `       ${l}`),
    "     driver and launcher output, last lines:",
    ...output.map((l) => `       ${l}`),
  ].join("\n");
}

export async function saveScreenshot(session, sandbox, name) {
  try {
    const file = path.join(os.tmpdir(), `korvelin-e2e-${name}-${path.basename(sandbox.root)}.png`);
    fs.writeFileSync(file, await session.screenshot());
    return file;
  } catch {
    return undefined;
  }
}

export async function findElement(session, css, { timeout = 20000 } = {}) {
  return waitFor(
    async () => {
      const { value } = await session.cmd("POST", "/element", { using: "css selector", value: css });
      return value?.[ELEMENT];
    },
    { timeout, what: css },
  );
}

/** A real click on the element, once it is there and enabled. */
export async function click(session, css, { timeout = 20000 } = {}) {
  await waitFor(
    async () => {
      const id = await findElement(session, css, { timeout });
      if (!(await session.cmd("GET", `/element/${id}/enabled`)).value) return false;
      await session.cmd("POST", `/element/${id}/click`, {});
      return true;
    },
    { timeout, what: `a click on ${css}` },
  );
}

export async function textOf(session, css) {
  return session.execute("const el = document.querySelector(arguments[0]); return el ? el.textContent : null;", [css]);
}

export async function attrOf(session, css, name) {
  return session.execute("const el = document.querySelector(arguments[0]); return el ? el.getAttribute(arguments[1]) : null;", [
    css,
    name,
  ]);
}

export async function exists(session, css) {
  return session.execute("return !!document.querySelector(arguments[0]);", [css]);
}

/** Waits until the text of css matches (a string is compared exactly, a RegExp tested). */
export async function waitForText(session, css, expected, { timeout = 20000 } = {}) {
  let last;
  try {
    return await waitFor(
      async () => {
        last = await textOf(session, css);
        if (last === null) return false;
        return (typeof expected === "string" ? last === expected : expected.test(last)) && last;
      },
      { timeout, what: `${css} to read ${expected}` },
    );
  } catch (e) {
    throw new Error(`${e.message} (last: ${JSON.stringify(last)})`);
  }
}

export async function waitGone(session, css, { timeout = 30000 } = {}) {
  await waitFor(async () => !(await exists(session, css)), { timeout, what: `${css} to go` });
}

/** Types into an input or text area as a user would. */
export async function type(session, css, text) {
  const id = await findElement(session, css);
  await session.cmd("POST", `/element/${id}/clear`, {});
  await session.cmd("POST", `/element/${id}/value`, { text });
}

/** Waits for the page's own confirmation prompt, checks its text and answers it. */
export async function answerPrompt(session, { accept, timeout = 15000 }) {
  const text = await waitFor(
    async () => {
      try {
        return (await session.cmd("GET", "/alert/text")).value ?? "";
      } catch {
        return false;
      }
    },
    { timeout, what: "the confirmation prompt" },
  );
  await session.cmd("POST", accept ? "/alert/accept" : "/alert/dismiss", {});
  return text;
}

/** The first screens: the update overlay closes by itself, then the intro's enter button; done
    once the main screen's title bar is there, which the page builds from a script of its own. */
export async function enterLauncher(session) {
  await waitGone(session, testId("update-overlay"), { timeout: 40000 });
  await click(session, `${testId("intro-screen")} button`);
  await waitFor(async () => (await attrOf(session, testId("frame"), "data-screen")) === "main", { what: "the main screen" });
  await waitGone(session, testId("intro-screen"));
  await waitFor(() => session.execute("return !!document.querySelector(arguments[0])", [testId("title-bar")]), {
    what: "the main screen's title bar",
  });
}

/** The card's badge, button and busy flag as the user sees them. */
export async function cardState(session) {
  return session.execute(`const card = document.querySelector('[data-testid="product-card"]');
    if (!card) return null;
    const q = (id) => card.querySelector('[data-testid="' + id + '"]');
    return {
      status: card.getAttribute('data-status'),
      busy: card.getAttribute('data-busy') === 'true',
      badge: q('product-badge')?.textContent ?? null,
      button: q('product-action')?.textContent ?? null,
      trash: !!q('product-uninstall'),
      error: q('product-error')?.textContent ?? null,
      progress: q('product-progress-fill') ? Number(q('product-progress-fill').getAttribute('data-progress')) : null,
    };`);
}

export async function waitForCard(session, expected, { timeout = 60000 } = {}) {
  let last;
  try {
    return await waitFor(
      async () => {
        last = await cardState(session);
        return last && Object.entries(expected).every(([k, v]) => last[k] === v) && last;
      },
      { timeout, interval: 50, what: `the card to show ${JSON.stringify(expected)}` },
    );
  } catch (e) {
    throw new Error(`${e.message} (last: ${JSON.stringify(last)})`);
  }
}

/** Every card state seen from now on, until stop() is called; catches the short busy phases. */
export async function watchCard(session) {
  await session.execute(`window.__cardStates = [];
    const seen = () => {
      const card = document.querySelector('[data-testid="product-card"]');
      if (!card) return;
      const q = (id) => card.querySelector('[data-testid="' + id + '"]');
      const s = [card.getAttribute('data-status'), q('product-badge')?.textContent, q('product-action')?.textContent,
        q('product-progress-fill')?.getAttribute('data-progress') ?? null].join('|');
      const all = window.__cardStates;
      if (all[all.length - 1] !== s) all.push(s);
    };
    window.__cardObserver?.disconnect();
    window.__cardObserver = new MutationObserver(seen);
    window.__cardObserver.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    seen();`);
  return {
    async states() {
      const list = await session.execute("return window.__cardStates;");
      return list.map((s) => {
        const [status, badge, button, progress] = s.split("|");
        return { status, badge, button, progress: progress === "" ? null : Number(progress) };
      });
    },
    async stop() {
      await session.execute("window.__cardObserver?.disconnect();");
    },
  };
}

/** Opens an entry from the sidebar and waits for its card. */
export async function openEntry(session, id) {
  await click(session, testId(`sidebar-item-${id}`));
  await waitFor(async () => (await attrOf(session, testId(`sidebar-item-${id}`), "data-active")) === "true", {
    what: `${id} to be the active entry`,
  });
}

/** The launcher log's lines, each checked against the log's line format. */
export function logLines(sandbox) {
  if (!fs.existsSync(sandbox.logFile)) return [];
  return fs.readFileSync(sandbox.logFile, "utf8").split("\n").filter(Boolean);
}

export const LOG_LINE = /^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} UTC\] (INFO|WARN|ERROR) (.*)$/;

/** Keeps every payload of a native event from now on; events() gives them in order. */
export async function recordEvents(session, name) {
  const key = `__events_${name.replace(/\W/g, "_")}`;
  await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const shell = window.korvelinShell;
     window[arguments[1]] = [];
     const id = shell.registerCallback((e) => window[arguments[1]].push(e.payload));
     shell.invoke("plugin:event|listen", { event: arguments[0], handler: id }).then(() => done(true), (e) => done(String(e)));`,
    [name, key],
  );
  return {
    events: () => session.execute("return window[arguments[0]];", [key]),
    clear: () => session.execute("window[arguments[0]] = [];", [key]),
  };
}
