// Measures one binary after another through the web driver on a private X server.
import net from "node:net";
import path from "node:path";
import { Driver, sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { makeSandbox } from "../tests/e2e/lib/sandbox.mjs";
import { chooseLightTheme, LIGHT_VOID, watchFrames } from "../tests/e2e/lib/frames.mjs";
import { coverTheScreen, windowOrigin, xdotool } from "../tests/e2e/lib/xserver.mjs";
import { atRest, descendants, enterMain, firstPaintAt, framesWindow, idle, median, pssKiB } from "./idle.mjs";
import { startDisplay } from "./display.mjs";

const argv = process.argv.slice(2);
const opt = (n) => argv[argv.indexOf(n) + 1];
const launcher = path.resolve(opt("--launcher"));
const reference = path.resolve(opt("--reference"));
// The idle figures come from the launcher built against the local vendor server, on its demo catalog.
const demo = argv.includes("--demo") ? path.resolve(opt("--demo")) : null;
const vendorServer = argv.includes("--vendor-server") ? path.resolve(opt("--vendor-server")) : null;
const origin = opt("--origin");
const frameProbe = argv.includes("--frame-probe") ? path.resolve(opt("--frame-probe")) : null;
const IDLE_SECS = Number(process.env.IDLE_SECS ?? 10);
const FPS_SECS = Number(process.env.FPS_SECS ?? 5);
const RUNS = 5;
const CALLS = 500;
const BATCH = 20;

const xvfb = await startDisplay();

/** One start of the binary: exec to its first paint, then the bridge's round trip and the memory. */
async function oneStart(binary) {
  const sandbox = makeSandbox("bench");
  const driver = new Driver(sandbox.env);
  await driver.start();
  const t0 = Date.now();
  const session = await driver.newSession(binary);
  try {
    const fcp = await firstPaintAt(session);
    await waitFor(() => session.execute("return !!window.korvelinShell"), { what: "the bridge" });
    const trip = await roundTrip(session);
    await sleep(2000);  // idle
    return { startup: fcp - t0, trip, memory: pssKiB(descendants(driver.proc.pid)) };
  } finally {
    await session.delete();
    await driver.stop();
    await sandbox.cleanup();
  }
}

/** The binaries' starts alternate, so that other work on the machine falls on each alike. */
async function measure(binaries) {
  const runs = binaries.map(() => []);
  for (let run = 0; run < RUNS; run++)
    for (const [i, binary] of binaries.entries()) runs[i].push(await oneStart(binary));
  return runs.map((r) => ({
    startup: median(r.map((x) => x.startup)),
    trip: median(r.map((x) => x.trip)),
    memory: median(r.map((x) => x.memory)),
  }));
}

/** One session of the binary in the sandbox; the window closes when `steps` is done. */
async function oneSession(binary, sandbox, steps) {
  const driver = new Driver(sandbox.env);
  await driver.start();
  const t0 = Date.now();
  const s = await driver.newSession(binary);
  try {
    return await steps(s, t0);
  } finally {
    await s.delete();
    await driver.stop();
  }
}

/** The colour of the window's first mapped frame at a start after the light theme was chosen. */
async function firstFrames(binary) {
  const colours = [];
  for (let run = 0; run < 3; run++) {
    const sandbox = makeSandbox("bench-frame");
    try {
      await oneSession(binary, sandbox, chooseLightTheme);
      const probe = watchFrames(frameProbe, { wmClass: path.basename(binary), forMs: 200 });
      await probe.ready;
      try {
        await oneSession(binary, sandbox, async () => colours.push((await probe.frames)[0].dominant));
      } finally {
        probe.stop();
      }
    } finally {
      await sandbox.cleanup();
    }
  }
  return colours;
}

/**
 * From exec until a real click on the intro's enter button takes effect (the intro leaves).
 * The button is clicked through the web driver, again and again while something covers it.
 */
async function enterClicks(binary) {
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    const sandbox = makeSandbox("bench-enter");
    try {
      times.push(await oneSession(binary, sandbox, (s, t0) => waitFor(async () => {
        const found = await s.cmd("POST", "/element", { using: "css selector", value: '[data-testid="intro-screen"] button' }).catch(() => null);
        if (!found) return null;
        await s.cmd("POST", `/element/${Object.values(found.value)[0]}/click`, {}).catch(() => null);
        return (await s.execute(`return !document.querySelector('[data-testid="intro-screen"]')`)) ? Date.now() - t0 : null;
      }, { what: "a click on the intro's enter button", interval: 10, timeout: 60000 })));
    } finally {
      await sandbox.cleanup();
    }
  }
  return median(times);
}

/**
 * The same with the real pointer through the X server, as a user clicks: the page notes the
 * moment the intro leaves, so the web driver's own click handling stays out of the figure.
 */
async function enterPointerClicks(binary) {
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    const sandbox = makeSandbox("bench-enter-pointer");
    try {
      times.push(await oneSession(binary, sandbox, async (s, t0) => {
        const box = await waitFor(() => s.execute(
          `const b = document.querySelector('[data-testid="intro-screen"] button');
           if (!b) return null;
           if (!window.introLeft) {
             window.introLeft = -1;
             window.overlayLeft = document.querySelector('[data-testid="update-overlay"]') ? -1 : performance.timeOrigin + performance.now();
             new MutationObserver(() => {
               const now = performance.timeOrigin + performance.now();
               if (window.overlayLeft < 0 && !document.querySelector('[data-testid="update-overlay"]')) window.overlayLeft = now;
               if (window.introLeft < 0 && !document.querySelector('[data-testid="intro-screen"]')) window.introLeft = now;
             }).observe(document.body, { childList: true, subtree: true });
           }
           const r = b.getBoundingClientRect();
           return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
        ), { what: "the intro's enter button", interval: 10, timeout: 60000 });
        const o = await waitFor(() => { try { return windowOrigin(); } catch { return null; } }, { what: "the window" });
        xdotool("mousemove", "--sync", Math.round(o.x + box.x), Math.round(o.y + box.y));
        return waitFor(async () => {
          xdotool("click", "1");
          const [left, overlay] = await s.execute("return [window.introLeft, window.overlayLeft]");
          return left > 0 ? { click: left - t0, overlay: overlay - t0 } : null;
        }, { what: "a pointer click on the intro's enter button", interval: 20, timeout: 60000 });
      }));
    } finally {
      await sandbox.cleanup();
    }
  }
  return { click: median(times.map((t) => t.click)), overlay: median(times.map((t) => t.overlay)) };
}

/** Round trip of the bridge, median of batches, while the page does whatever it does. */
async function roundTrip(session) {
  const times = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     (async () => { const t = [];
       for (let b = 0; b < ${CALLS / BATCH}; b++) {
         const s = performance.now();
         for (let i = 0; i < ${BATCH}; i++) await window.korvelinShell.invoke('plugin:app|version', {});
         t.push((performance.now() - s) / ${BATCH}); }
       done(t); })();`,
  );
  return median(times);
}

// Records, from inside the page, when the click that selects an item lands, when its new card
// appears, and each change of the card's title and plain description.
const REVEAL_RECORDER = `
  const prev = document.querySelector('[data-testid="news-detail"]');
  const rec = { t0: null, card: null, title: [], desc: [], last: 0 };
  const push = (list, el, now) => {
    const t = el ? el.textContent : "";
    if (!list.length || list[list.length - 1][1] !== t) { list.push([now - rec.t0, t]); rec.last = now; }
  };
  const onClick = () => { if (!rec.title.length) rec.t0 = performance.now(); };
  document.addEventListener("click", onClick, true);
  const obs = new MutationObserver(() => {
    const now = performance.now();
    const card = document.querySelector('[data-testid="news-detail"]');
    if (rec.t0 === null || !card || card === prev) return;
    if (rec.card === null) rec.card = now - rec.t0;
    push(rec.title, card.querySelector(".font-display"), now);
    const desc = card.querySelector('[data-testid="news-body"]')?.lastElementChild;
    // The marked-up text replaces the plain one once the reveal is over.
    if (desc && desc.style.whiteSpace === "pre-wrap") push(rec.desc, desc, now);
  });
  obs.observe(document.body, { subtree: true, childList: true, characterData: true });
  window.__reveal = rec;
  window.__revealStop = () => { obs.disconnect(); document.removeEventListener("click", onClick, true); };`;

/**
 * Start and end of one text's reveal from its changes, counted from the card's appearance as the
 * timings are; the end is the first time it stands whole.
 */
function revealSpan(changes, origin, startDelay, speed) {
  const text = changes[changes.length - 1][1];
  const first = changes.find(([, t]) => t !== "");
  const whole = changes.find(([, t]) => t === text);
  const d = text.length;
  return {
    length: d,
    start: first ? first[0] - origin : NaN,
    end: whole[0] - origin,
    specStart: startDelay + speed,
    specEnd: startDelay + (d + 1) * speed,
  };
}

const descriptionSpeed = (d) => Math.min(18, Math.max(3, Math.round(2500 / Math.max(1, d))));

/** Pointer clicks, as a user's, at the middle of the slider's dot for item `index` until it is the active one. */
async function clickDot(s, index) {
  const dot = `document.querySelectorAll('[data-testid="news-dot"]')[${index}]`;
  const pointer = { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" } };
  for (let attempt = 0; attempt < 3; attempt++) {
    if (await s.execute(`return ${dot}.dataset.active === "true"`)) return;
    const [x, y] = await s.execute(
      `const r = ${dot}.getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
    );
    const actions = [
      { type: "pointerMove", duration: 0, origin: "viewport", x, y },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    await s.cmd("POST", "/actions", { actions: [{ ...pointer, actions }] });
    try {
      await waitFor(() => s.execute(`return ${dot}.dataset.active === "true"`), { what: "the dot", timeout: 2000, interval: 50 });
      return;
    } catch {
      // a click that the page missed: try again
    }
  }
  throw new Error(`the news dot ${index} did not become active`);
}

/** Reveals of one news item while the main screen animates, each started by a click on its dot. */
async function newsReveals(s, rounds = 5) {
  const dots = await s.execute(`return document.querySelectorAll('[data-testid="news-dot"]').length`);
  if (dots < 2) throw new Error("the main screen shows fewer than two news items");
  const out = [];
  for (let round = 0; round < rounds; round++) {
    await clickDot(s, 0);
    await sleep(600);
    await s.execute(REVEAL_RECORDER);
    await clickDot(s, 1);
    const rec = await waitFor(
      () => s.execute(`const r = window.__reveal;
        return r.desc.length > 1 && performance.now() - r.last > 1000 ? { card: r.card, title: r.title, desc: r.desc } : null;`),
      { what: "the news card's reveal", timeout: 20000, interval: 250 },
    );
    await s.execute("window.__revealStop()");
    const dlen = rec.desc[rec.desc.length - 1][1].length;
    out.push({
      card: rec.card,
      title: revealSpan(rec.title, rec.card, 150, 40),
      desc: revealSpan(rec.desc, rec.card, 350, descriptionSpeed(dlen)),
    });
  }
  const summary = (key) => ({
    length: out[0][key].length,
    start: median(out.map((r) => r[key].start)),
    end: median(out.map((r) => r[key].end)),
    specStart: out[0][key].specStart,
    specEnd: out[0][key].specEnd,
    ratio: median(out.map((r) => r[key].end / r[key].specEnd)),
  });
  return { rounds, card: median(out.map((r) => r.card)), title: summary("title"), desc: summary("desc") };
}

/** Frames the page is given and the CPU of all processes over the same FPS_SECS. */
const drawn = (s, pid) => framesWindow((body) => s.execute(body), pid, FPS_SECS);

async function restFigures() {
  const out = {};
  const server = vendorServer ? { vendorServer, e2eOrigin: origin } : null;
  out.demo = await atRest(demo, async (s, pid) => {
    const r = {};
    await sleep(6000);  // the update check closes its overlay by itself
    r.intro = await idle(pid, IDLE_SECS);
    r.introFrames = await drawn(s, pid);
    await enterMain(s);
    await sleep(4000);
    r.main = await idle(pid, IDLE_SECS);
    r.mainFrames = await drawn(s, pid);
    r.mainTrip = await roundTrip(s);
    r.reveal = await newsReveals(s);
    const cover = await coverTheScreen();
    try {
      await sleep(3000);
      r.covered = await idle(pid, IDLE_SECS);
    } finally {
      cover.remove();
    }
    await sleep(3000);
    await s.invoke("minimize_window");
    await sleep(3000);
    r.minimized = await idle(pid, IDLE_SECS);
    return r;
  }, { server });
  // The update check waiting on a vendor that accepts and never answers: the overlay stays up.
  const held = [];
  const silent = net.createServer((c) => held.push(c));
  // The vendor origin's port is fixed; while another run's vendor server holds it, this figure is left out.
  const listening = await new Promise((resolve) => {
    silent.once("error", (e) => resolve(e.code));
    silent.listen(Number(new URL(origin).port), "127.0.0.1", () => resolve(true));
  });
  if (listening === true) {
    try {
      out.overlay = await atRest(demo, async (s, pid) => {
        await sleep(5000);
        return idle(pid, IDLE_SECS);
      });
    } finally {
      for (const c of held) c.destroy();
      silent.close();
    }
  } else {
    out.overlay = { error: `the vendor origin's port is in use (${listening})` };
  }
  const still = async (s, pid) => {
    await sleep(3000);
    return { ...(await idle(pid, IDLE_SECS)), frames: await drawn(s, pid) };
  };
  out.ref = await atRest(reference, still);
  // What a single endless effect costs on this renderer, in a bare window.
  out.blink = await atRest(reference, still, { args: ["--page", "blink"] });
  out.grid = await atRest(reference, still, { args: ["--page", "grid"] });
  return out;
}

let mine, ref, frames, enter, enterPointer, rest;
try {
  [mine, ref] = await measure([launcher, reference]);
  frames = frameProbe ? await firstFrames(launcher) : null;
  enter = await enterClicks(launcher);
  enterPointer = await enterPointerClicks(launcher);
  // The pieces at rest are the longest; one that fails leaves the start-up figures standing.
  rest = demo ? await restFigures().catch((e) => (console.log(`the figures at rest: not taken, ${e.message}`), null)) : null;
} finally {
  xvfb.p.kill();  // a failed measurement leaves no X server behind
}
const f = (x, d = 1) => x.toFixed(d);
console.log(`startup to first paint: ${f(mine.startup, 0)} ms launcher, ${f(ref.startup, 0)} ms minimal page, ratio ${f(mine.startup / ref.startup, 2)} (goal <= 1.2)`);
if (frames) {
  const saved = frames.filter((c) => c === LIGHT_VOID).length;
  console.log(`first frame of the window, saved theme light: ${[...new Set(frames)].join(", ")}, the saved theme's void (${LIGHT_VOID}) in ${saved} of ${frames.length} starts`);
}
console.log(`the intro's enter button accepts a click: ${f(enter, 0)} ms launcher, ratio ${f(enter / ref.startup, 2)} to the minimal page's first paint (goal <= 1.5)`);
console.log(`the intro's enter button accepts a real pointer click: ${f(enterPointer.click, 0)} ms launcher, ratio ${f(enterPointer.click / ref.startup, 2)} to the minimal page's first paint (goal <= 1.5); the update overlay left at ${f(enterPointer.overlay, 0)} ms`);
console.log(`bridge round trip (${CALLS} calls, median of batches of ${BATCH}): ${f(mine.trip, 3)} ms launcher, ${f(ref.trip, 3)} ms minimal page, ratio ${f(mine.trip / ref.trip, 2)} (goal < 1 ms)`);
console.log(`memory 2 s after the first paint (PSS, all processes; the update overlay still covers the intro): ${f(mine.memory / 1024)} MB launcher, ${f(ref.memory / 1024)} MB minimal page, ratio ${f(mine.memory / ref.memory, 2)}`);
if (rest) {
  const d = rest.demo;
  const cpu = (x) => `${f(x.cpu, 0)} %`;
  console.log(`idle CPU over ${IDLE_SECS} s (demo catalog, dark theme, focused): intro ${cpu(d.intro)}, main screen ${cpu(d.main)}, minimized ${cpu(d.minimized)}, covered by another window ${cpu(d.covered)}, minimal page ${cpu(rest.ref)} (goal <= 25 %, minimized <= 2 %)`);
  const mem = (x) => `${f(x.memory / 1024, 0)} MB (${f(x.memory / rest.ref.memory, 2)})`;
  console.log(`idle CPU under the update overlay while its check waits on a vendor that never answers: ` +
    (rest.overlay.error ? `skipped, ${rest.overlay.error}` : `${cpu(rest.overlay)}, ${f(rest.overlay.memory / 1024, 0)} MB`));
  console.log(`idle memory (PSS, all processes, demo catalog): intro ${mem(d.intro)}, main screen ${mem(d.main)}, minimal page ${f(rest.ref.memory / 1024, 0)} MB (goal <= 1.5)`);
  const perFrame = (x) => `${f(x.cpuPerFrame, 3)} s a frame at ${f(x.fps)} frames a second (${cpu(x)})`;
  console.log(`CPU-seconds per frame, all processes over the frames drawn (requestAnimationFrame, ${FPS_SECS} s, demo catalog): ` +
    `intro ${perFrame(d.introFrames)} (goal <= 0.03), main screen ${perFrame(d.mainFrames)} (goal <= 0.02); ` +
    `minimal page ${perFrame(rest.ref.frames)}, a 20 px square blinking ${perFrame(rest.blink.frames)}`);
  console.log(`renderer floor, a bare WebKitGTK window composited on demand with one endless animation: a 20 px square blinking ${cpu(rest.blink)}, ${f(rest.blink.memory / 1024, 0)} MB; a full-window grid moving by transform ${cpu(rest.grid)}, ${f(rest.grid.memory / 1024, 0)} MB`);
  console.log(`bridge round trip while the main screen animates: ${f(d.mainTrip, 3)} ms (goal < 1 ms)`);
  const rv = (name, x) =>
    `${name} (${x.length} characters) first step at ${f(x.start, 0)} ms (specified ${x.specStart}), whole at ${f(x.end, 0)} ms (specified ${x.specEnd}), ratio ${f(x.ratio, 2)}`;
  const rev = d.reveal;
  console.log(`news reveal while the main screen animates (median of ${rev.rounds}, from the card's appearance ${f(rev.card, 0)} ms after the click): ${rv("title", rev.title)}; ${rv("description", rev.desc)} (goal: within 10 %)`);
}
