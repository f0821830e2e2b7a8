// What the screen shows, read from the X server's own picture (the web driver's screenshot
// is drawn by the page and misses native widgets): the fields' boxes and the open list of a
// selection box in each theme, the light theme's line textures, the minimum size; and a web
// process killed under the page.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { makeSandbox } from "./lib/sandbox.mjs";
import { VendorServer } from "./lib/vendor.mjs";
import { Driver, sleep, waitFor } from "./lib/webdriver.mjs";
import { coverTheScreen, TITLE, windowOrigin, xdotool } from "./lib/xserver.mjs";
import { click, enterLauncher, logLines, testId, waitGone, withWindow } from "./lib/page.mjs";

const BG_VOID = { dark: [0x02, 0x03, 0x08], light: [0xf8, 0xf6, 0xf1], minimal: [0xf8, 0xf6, 0xf1] };
const LANGUAGES = ["ru", "en"];

/** A sandbox whose window opens at the given size; the vendor server started in it. */
async function prepare(config, name, width, height) {
  const sandbox = makeSandbox(name);
  fs.mkdirSync(path.dirname(sandbox.stateFile), { recursive: true });
  const main = { width, height, x: 0, y: 0, prev_x: 0, prev_y: 0, maximized: false, visible: true, decorated: false, fullscreen: false };
  fs.writeFileSync(sandbox.stateFile, JSON.stringify({ main }));
  const server = await new VendorServer(config, sandbox).start();
  return { sandbox, server };
}

/** The demo launcher's window at the given size against its own vendor server, for `fn`; both go after it. */
async function inPreparedWindow(config, name, width, height, fn) {
  const { sandbox, server } = await prepare(config, name, width, height);
  try {
    await withWindow(sandbox, config.e2eLauncher, (s) => fn(s, { sandbox, server }));
  } finally {
    server.proc.kill();
    await sandbox.cleanup();
  }
}

/** The pixels of a screen rectangle as the X server shows them: rows of [r, g, b]. */
function screenPixels(x, y, w, h) {
  const raw = execFileSync("import", ["-window", "root", "-crop", `${w}x${h}+${x}+${y}`, "-depth", "8", "rgb:-"]);
  const rows = [];
  for (let j = 0; j < h; j++) {
    const row = [];
    for (let i = 0; i < w; i++) row.push([...raw.subarray((j * w + i) * 3, (j * w + i) * 3 + 3)]);
    rows.push(row);
  }
  return rows;
}

const near = (a, b, tolerance) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

/** WCAG contrast ratio of two 8-bit colours. */
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, b2] = c.map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}


/** Viewable windows that are direct children of the root: id → screen rectangle. */
function rootWindows() {
  const out = new Map();
  const tree = execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8" });
  for (const line of tree.split("\n")) {
    const m = /^\s+(0x[0-9a-f]+)\b.*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$/.exec(line);
    if (m) out.set(m[1], { w: Number(m[2]), h: Number(m[3]), x: Number(m[4]), y: Number(m[5]) });
  }
  return out;
}

function viewable(id) {
  try {
    return execFileSync("xwininfo", ["-id", id], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).includes("IsViewable");
  } catch {
    return false;  // gone meanwhile
  }
}

/** Opens a list with `open` (a user's pointer or key press) and answers the list window that appears. */
async function openList(open, what) {
  const before = new Set(rootWindows().keys());
  await open();
  const list = await waitFor(
    () => [...rootWindows()].find(([id, g]) => !before.has(id) && g.w > 20 && g.h > 20 && viewable(id)),
    { timeout: 10000, what: `${what}: the open list` },
  );
  return { id: list[0], ...list[1] };
}

/** The real pointer's click in the middle of the element `css`. */
async function clickBox(s, css) {
  const r = await rectOf(s, css);
  const o = windowOrigin();
  xdotool("mousemove", "--sync", Math.round(o.x + r.left + r.width / 2), Math.round(o.y + r.top + r.height / 2));
  xdotool("click", "1");
}

/** The open list's picture once it has settled: it shows the theme's void with readable text. */
async function expectList(list, expected, what) {
  let pixels;
  let last;
  await waitFor(
    () => {
      const now = screenPixels(list.x, list.y, list.w, list.h).flat();
      const same = last && now.every((c, i) => near(c, last[i], 0));
      last = now;
      pixels = now;
      return same;
    },
    { timeout: 10000, interval: 200, what: `${what}: a settled list` },
  );
  const share = pixels.filter((c) => near(c, expected, 10)).length / pixels.length;
  const best = Math.max(...pixels.map((c) => contrast(c, expected)));
  const counts = new Map();
  for (const c of pixels) counts.set(String(c), (counts.get(String(c)) ?? 0) + 1);
  const common = [...counts].sort((a, b) => b[1] - a[1])[0][0];
  assert.ok(share >= 0.8, `${what}: the list is rgb(${common}), not --bg-void rgb(${expected}) (${Math.round(share * 100)} % void)`);
  assert.ok(best >= 4.5, `${what}: the list's text reaches a contrast of ${best.toFixed(2)} only`);
}

const listGone = (list, what) => waitFor(() => !viewable(list.id), { timeout: 10000, what: `${what}: the list to close` });

const pageLanguage = (s) =>
  s.execute("return [document.querySelector(arguments[0]).value, localStorage.getItem('korvelin-lang')];", [testId("settings-lang")]);

async function rectOf(s, css) {
  return s.execute("const r = document.querySelector(arguments[0])?.getBoundingClientRect(); return r && r.toJSON();", [css]);
}

const jsClick = (s, css) => s.execute("const el = document.querySelector(arguments[0]); el?.click(); return !!el;", [css]);
/** A press that must find its element: one that finds nothing fails here, not at what it should open. */
const press = async (s, css) => assert.ok(await jsClick(s, css), `nothing to press at ${css}`);

/** The field's box and the nearest box around it that paints an opaque colour of its own
    (the panel or dialog that holds the field): their rectangles and that colour. */
const fieldAndHolder = (s, css) =>
  s.execute(`const el = document.querySelector(arguments[0]);
    if (!el) return null;
    const channels = (c) => (c.match(/[\\d.]+/g) || []).map(Number);
    for (let holder = el.parentElement; holder; holder = holder.parentElement) {
      const c = channels(getComputedStyle(holder).backgroundColor);
      if (c.length === 3 || c[3] === 1)
        return { box: el.getBoundingClientRect().toJSON(), holder: holder.getBoundingClientRect().toJSON(),
                 colour: c.slice(0, 3), viewHeight: innerHeight };
    }
    return null;`, [css]);

/** The field's box, between its border and its text, as the screen shows it once the
    picture has settled (the same colour three times in a row), compared with `expected`.
    The screen follows the page by up to a second or more while a new layer gets its first
    frame: a reading counts only while the screen shows the holder's own colour down its inner
    left edge, so that a picture from before the panel or dialog opened is never taken for it. */
async function expectFieldBox(s, css, expected, what) {
  const seen = [];
  let holderSeen;
  await waitFor(
    async () => {
      const g = await fieldAndHolder(s, css);
      if (!g) return false;
      // A dialog fading in shows its field through its own dimmed backdrop: read it once every
      // animation that ends by itself has ended.
      const moving = await s.execute(
        "return document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity)",
      );
      if (moving) {
        seen.length = 0;
        return false;
      }
      const o = windowOrigin();
      // Inside the holder's padding, clear of its rounded corners; the field inside its left
      // border, half way down: clear of its corners and of its text.
      const top = Math.max(g.holder.top, 0) + 20;
      const bottom = Math.min(g.holder.bottom, g.viewHeight) - 20;
      const boxY = g.box.top + g.box.height / 2;
      const y0 = Math.round(o.y + Math.min(top, boxY));
      const y1 = Math.round(o.y + Math.max(bottom, boxY));
      const x0 = Math.round(o.x + g.holder.left + 4);
      const x1 = Math.round(o.x + g.box.left + 5);
      const rows = screenPixels(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
      const row = (y) => rows[Math.round(o.y + y) - y0];
      const edge = [0, 1, 2, 3, 4].map((i) => row(top + (i / 4) * (bottom - top))[0]);
      holderSeen = edge;
      if (!edge.every((c) => near(c, g.colour, 6))) {
        seen.length = 0;
        return false;
      }
      seen.push(row(boxY)[x1 - x0]);
      const last = seen[seen.length - 1];
      return seen.length >= 3 && seen.slice(-3).every((c) => near(c, last, 6));
    },
    { timeout: 30000, interval: 300, what },
  ).catch(() =>
    assert.fail(
      `${what} never settled: ${seen.slice(-6).map((c) => `rgb(${c})`).join(" ")}; ` +
        `down the holder's edge: ${(holderSeen ?? []).map((c) => `rgb(${c})`).join(" ")}`,
    ),
  );
  const settled = seen[seen.length - 1];
  assert.ok(near(settled, expected, 10), `${what} shows rgb(${settled}), not --bg-void rgb(${expected})`);
}

/** Reloads the page in `theme`. The page in view stores its own theme once it has drawn: asked
    before that, it writes its theme back over ours on its way out. The old document answers for
    a while after the reload is asked, so the new one is told from it by a mark on the old one. */
async function reloadInTheme(s, theme) {
  await waitFor(() => s.execute("return document.documentElement.dataset.theme"), { what: "the page's own theme" });
  await s.execute("window.korvelinOld = true; localStorage.setItem('korvelin-theme', arguments[0]); location.reload();", [theme]);
  await waitFor(
    async () =>
      (await s.execute(
        "return !window.korvelinOld && document.readyState === 'complete' && !!window.korvelinShell && document.documentElement.dataset.theme",
      )) === theme,
    { timeout: 30000, what: `the page in the ${theme} theme` },
  );
}

async function useTheme(s, theme) {
  await reloadInTheme(s, theme);
  await enterLauncher(s);
}

function processName(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
  } catch {
    return "";
  }
}

function children(root) {
  return fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d)).map(Number).filter((pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === root;
    } catch {
      return false;
    }
  });
}

/** The launcher's web processes: descendants of `root` named after the web process. */
function webProcesses(root) {
  const parent = new Map();
  const names = new Map();
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      names.set(Number(pid), stat.slice(stat.indexOf("(") + 1, close));
      parent.set(Number(pid), Number(stat.slice(close + 2).split(" ")[1]));
    } catch {
      // gone while we looked
    }
  }
  const below = (pid) => {
    for (let p = parent.get(pid); p; p = parent.get(p)) if (p === root) return true;
    return false;
  };
  return [...names].filter(([pid, name]) => name.startsWith("WebKitWebProces") && below(pid)).map(([pid]) => pid);
}

function titledWindows() {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  return tree.split("\n").filter((l) => l.includes(`"${TITLE}"`)).length;
}

export const tests = [
  {
    name: "the settings' language box and the feedback's product box draw the field's own colour in every theme",
    async fn(config) {
      await inPreparedWindow(config, "fields", 1280, 800, async (s) => {
      await waitGone(s, testId("update-overlay"), { timeout: 40000 });
      for (const theme of ["dark", "light", "minimal"]) {
        await useTheme(s, theme);
        await press(s, testId("settings-button"));
        await expectFieldBox(s, testId("settings-lang"), BG_VOID[theme], `${theme}: the language box`);
        await press(s, testId("settings-button"));

        await press(s, testId("support-button"));
        await waitFor(() => jsClick(s, testId("support-feedback")), { what: "the support menu" });
        await waitFor(() => jsClick(s, testId("feedback-subject-product")), { what: "the feedback dialog" });
        await waitFor(() => rectOf(s, testId("feedback-product")), { what: "the product box" });
        await expectFieldBox(s, testId("feedback-product"), BG_VOID[theme], `${theme}: the product box`);
        await press(s, testId("feedback-cancel"));
      }
      });
    },
  },
  {
    name: "the open list of the language box is drawn in the theme's void with readable text, and a choice reaches the page",
    async fn(config) {
      await inPreparedWindow(config, "option-list", 1280, 800, async (s) => {
      await waitGone(s, testId("update-overlay"), { timeout: 40000 });
      for (const theme of ["dark", "light", "minimal"]) {
        await useTheme(s, theme);
        await press(s, testId("settings-button"));
        // The settled closed box also tells that the panel has ended its entrance.
        await expectFieldBox(s, testId("settings-lang"), BG_VOID[theme], `${theme}: the language box`);
        const [before] = await pageLanguage(s);
        const list = await openList(() => clickBox(s, testId("settings-lang")), theme);
        await expectList(list, BG_VOID[theme], `${theme}: the open list`);

        if (theme === "dark") {
          // A click on the other language's row.
          const other = LANGUAGES.find((l) => l !== before);
          const row = list.h / LANGUAGES.length;
          xdotool("mousemove", "--sync", list.x + Math.round(list.w / 2), list.y + Math.round(row * (LANGUAGES.indexOf(other) + 0.5)));
          xdotool("click", "1");
          await listGone(list, theme);
          await waitFor(async () => JSON.stringify(await pageLanguage(s)) === JSON.stringify([other, other]), {
            what: `${theme}: the page to take ${other}`,
          });
          // The page takes an open list back, here by moving the focus away from its box.
          const again = await openList(() => clickBox(s, testId("settings-lang")), theme);
          await s.execute("document.querySelector(arguments[0]).blur()", [testId("settings-lang")]);
          await listGone(again, `${theme}, the focus moved by the page`);
          assert.deepEqual(await pageLanguage(s), [other, other], `${theme}: a list taken back chose`);
        } else if (theme === "light") {
          // Escape closes the list and leaves the value alone.
          xdotool("key", "Escape");
          await listGone(list, theme);
          assert.equal((await pageLanguage(s))[0], before, `${theme}: Escape changed the language`);
        } else {
          // Opened under the pointer no row is lit: the arrows start at the top; Enter takes the lit one.
          xdotool("key", "Down");
          xdotool("key", "Return");
          await listGone(list, theme);
          await waitFor(async () => (await pageLanguage(s))[0] === LANGUAGES[0], { what: `${theme}: the page to take ${LANGUAGES[0]}` });
          // Opened from the keyboard the arrows start at the current row.
          const byKeys = await openList(async () => {
            await s.execute("document.querySelector(arguments[0]).focus()", [testId("settings-lang")]);
            xdotool("key", "space");
          }, `${theme}, from the keyboard`);
          xdotool("key", "Down");
          xdotool("key", "Return");
          await listGone(byKeys, `${theme}, from the keyboard`);
          await waitFor(async () => (await pageLanguage(s))[0] === LANGUAGES[1], { what: `${theme}: the page to take ${LANGUAGES[1]}` });
        }
        await press(s, testId("settings-button"));
      }
      });
    },
  },
  {
    name: "the light theme's scan lines are 1 px lines, not wide grey bands",
    async fn(config) {
      await inPreparedWindow(config, "lines", 1280, 800, async (s) => {
      await reloadInTheme(s, "light");
      await waitGone(s, testId("update-overlay"), { timeout: 40000 });
      // An empty strip of the intro, away from its logo and panels, once the page is drawn.
      let last;
      await waitFor(
        () => {
          const o = windowOrigin();
          const column = screenPixels(o.x + 60, o.y + 120, 1, 48).map((row) => row[0].reduce((a, b) => a + b, 0) / 3);
          const paper = Math.max(...column);
          last = { column: column.map(Math.round), dark: column.map((v) => v < paper - 6) };
          return paper > 200 && last.dark.filter(Boolean).length >= 10;
        },
        { timeout: 30000, what: "the light intro's scan lines" },
      ).catch(() => assert.fail(`no scan lines on the light intro: ${last?.column}`));
      let longest = 0;
      for (let i = 0, run = 0; i < last.dark.length; i++) longest = Math.max(longest, (run = last.dark[i] ? run + 1 : 0));
      assert.ok(longest <= 1, `lines ${longest} px thick: ${last.column}`);
      });
    },
  },
  {
    name: "at the minimum size the banner's button stays whole and an overflowing news pane shows that it scrolls",
    async fn(config) {
      await inPreparedWindow(config, "minsize", 1024, 680, async (s) => {
      assert.deepEqual((await s.invoke("plugin:window|inner_size")).value, { width: 1024, height: 680 });
      await enterLauncher(s);
      for (const theme of ["dark", "light", "minimal"]) {
        if (theme !== "dark") await useTheme(s, theme);
        const button = await waitFor(
          () => s.execute(`const b = document.querySelector('[data-testid="banner-button"]');
            if (!b) return null;
            const card = b.closest('[data-testid="banner-card"]').getBoundingClientRect();
            const r = b.getBoundingClientRect();
            return { text: b.textContent, scroll: b.scrollWidth, client: b.clientWidth,
                     inside: r.left >= card.left && r.right <= card.right + 0.5, width: r.width };`),
          { what: "the partner banner's button" },
        );
        assert.equal(button.text.trim(), "ПЕРЕЙТИ", theme);
        assert.ok(button.scroll <= button.client && button.inside, `${theme}: the button is cut: ${JSON.stringify(button)}`);

        // The demo's first news item is longer than the pane at this size.
        const pane = await waitFor(
          () => s.execute(`const p = document.querySelector('[data-testid="news-body"]');
            return p && p.scrollHeight > p.clientHeight + 1 && { more: p.dataset.moreBelow };`),
          { what: "an overflowing news pane" },
        );
        assert.equal(pane.more, "true", `${theme}: an overflowing pane does not show that it scrolls`);
        // The text may still be revealing and growing: each look scrolls to its end again.
        await waitFor(
          async () =>
            (await s.execute(`const p = document.querySelector('[data-testid="news-body"]');
              p.scrollTop = p.scrollHeight;
              return p.dataset.moreBelow;`)) === "false",
          { what: "the fade to go at the end of the text", interval: 300 },
        );
      }
      });
    },
  },
  {
    name: "the theme button drops its hover look when the pointer leaves after a click",
    async fn(config) {
      await inPreparedWindow(config, "hover", 1280, 800, async (s) => {
      await enterLauncher(s);
      const r = await rectOf(s, testId("theme-button"));
      const x = Math.round(r.left + r.width / 2);
      const y = Math.round(r.top + r.height / 2);
      for (const theme of ["light", "minimal", "dark"]) {
        // A real click in the middle, on the icon that the click swaps for the next theme's,
        // then the pointer moves away.
        await click(s, testId("theme-button"));
        await s.cmd("POST", "/actions", {
          actions: [{
            type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
            actions: [{ type: "pointerMove", x, y: y + 200, origin: "viewport", duration: 300 }],
          }],
        });
        await waitFor(async () => (await s.execute("return document.documentElement.dataset.theme")) === theme, { what: theme });
        // What the button shows against what its resting look resolves to in this theme.
        const lookNow = () => s.execute(`const b = document.querySelector('[data-testid="theme-button"]');
          const probe = document.createElement('span');
          probe.style.color = 'var(--text-dim)';
          probe.style.borderColor = 'var(--border-bright)';
          document.body.append(probe);
          const rest = getComputedStyle(probe);
          const want = { color: rest.color, border: rest.borderTopColor };
          probe.remove();
          const now = getComputedStyle(b);
          return { got: { color: now.color, border: now.borderTopColor, background: now.backgroundColor },
                   want: { ...want, background: 'rgba(0, 0, 0, 0)' } };`);
        // Polled past the button's 0.2 s transition; a hover look that stays never matches.
        let look;
        await waitFor(async () => {
          look = await lookNow();
          return JSON.stringify(look.got) === JSON.stringify(look.want);
        }, { timeout: 5000, what: theme }).catch(() => assert.deepEqual(look.got, look.want, theme));
      }
      });
    },
  },
  {
    name: "a window that other windows cover completely holds its page, and shows it again once uncovered",
    async fn(config) {
      await inPreparedWindow(config, "covered", 1280, 800, async (s) => {
        const state = () => s.execute("return document.visibilityState");
        await waitFor(async () => (await state()) === "visible", { what: "the page visible at the start" });
        const button = await waitFor(() => rectOf(s, '[data-testid="intro-screen"] button'), { what: "the intro's button" });
        const cover = await coverTheScreen();
        try {
          await waitFor(async () => (await state()) === "hidden", { what: "the covered page to be held" });
        } finally {
          cover.remove();
        }
        await waitFor(async () => (await state()) === "visible", { what: "the uncovered page to be shown again" });
        // The screen shows the page again, not the window's plain background: the button's accent text.
        const o = windowOrigin();
        await waitFor(() => {
          const px = screenPixels(Math.round(o.x + button.left), Math.round(o.y + button.top), Math.round(button.width), Math.round(button.height));
          return px.some((row) => row.some(([r, g, b]) => g > 120 && b > 120 && r < 120));
        }, { what: "the intro's button drawn on the screen again", interval: 200 });
      });
    },
  },
  {
    name: "a killed web process is logged and the page comes back; a second at once asks instead of looping",
    async fn(config) {
      // The driver's session ends with the killed page, so the launcher is watched from outside:
      // its processes, its log, the catalog requests of its page and the windows on the screen.
      const { sandbox, server } = await prepare(config, "crash", 1280, 800);
      const driver = new Driver(sandbox.env);
      await driver.start();
      let launcher;
      try {
        const s = await driver.newSession(config.e2eLauncher);
        await s.waitForPage();
        launcher = children(driver.proc.pid).find((pid) => processName(pid).startsWith("korvelin-launch"));
        assert.ok(launcher, "no launcher process under the driver");
        const first = await waitFor(() => webProcesses(launcher)[0], { what: "the web process" });
        await waitFor(() => server.catalogRequests() > 1, { what: "the page's first catalog request" });
        await sleep(1000);
        const before = server.catalogRequests();
        process.kill(first, "SIGKILL");
        await waitFor(() => logLines(sandbox).some((l) => l.includes("ERROR Страница: процесс страницы завершился (аварийное завершение)")), {
          what: "the log line of the end",
        });
        const second = await waitFor(() => webProcesses(launcher).find((pid) => pid !== first), { what: "a new web process" });
        await waitFor(() => server.catalogRequests() > before, { what: "the page to come back and ask for the catalog" });
        assert.equal(titledWindows(), 1);

        process.kill(second, "SIGKILL");
        await waitFor(() => logLines(sandbox).some((l) => l.includes("ERROR Страница: процесс страницы снова завершился (аварийное завершение)")), {
          what: "the log line of the second end",
        });
        // The message stands beside the window, and no page is started behind the user's back.
        await waitFor(() => titledWindows() >= 2, { what: "the launcher's message" });
        const after = server.catalogRequests();
        await sleep(2000);
        assert.deepEqual(webProcesses(launcher), []);
        assert.equal(server.catalogRequests(), after);
      } finally {
        if (launcher) {
          try {
            process.kill(launcher, "SIGTERM");
          } catch {
            // already gone
          }
        }
        await driver.stop();
        server.proc.kill();
        await sandbox.cleanup();
      }
    },
  },
];
