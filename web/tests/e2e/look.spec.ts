import { expect, test, type Page } from "@playwright/test";
import { enterMain, sampleCatalog } from "./frame-fixtures";
import { blockOutsideRequests, catalogAnswer, installTestBridge } from "./support/testBridge";

// The intro and the main screen of each theme against stored pictures. Every animation is held
// at one moment in the middle of its run, so that a change in how an effect is drawn (its layers,
// the property it moves, its compositing) shows as a changed picture, not only its first frame.

const MOMENT_MS = 2300;
const THEMES = ["dark", "light", "minimal"] as const;
const START = new Date("2026-03-14T10:20:30");

async function openAt(page: Page, theme: string) {
  await page.addInitScript((t) => {
    localStorage.setItem("korvelin-theme", t);
    // A fixed random series: the chart and the scrambled letters draw the same each run.
    let seed = 42;
    Math.random = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
  }, theme);
  await page.clock.install({ time: START });
  // Held before the page starts: its own timers (the update check among them) run only as the
  // test steps the clock, never on the wall clock while the page loads.
  await page.clock.pauseAt(START.getTime() + 30_000);
  await blockOutsideRequests(page);
  await installTestBridge(page, {
    answers: { fetch_url: catalogAnswer(sampleCatalog()), is_installed: true, get_installed_version: "2.4.1.0", ping_host: 42 },
  });
  await page.goto("/");
  // Hidden at once if the update overlay has faded in over it already.
  await expect(page.getByTestId("intro-screen")).toHaveCount(1);
}

/** The check answers through promises and short timers: steps the paused clock until the overlay is gone. */
async function stepUntilTheUpdateCheckIsOver(page: Page) {
  await expect
    .poll(async () => {
      await page.clock.runFor(500);
      return page.getByTestId("update-overlay").count();
    })
    .toBe(0);
}

/** Holds every animation at the same moment. */
async function hold(page: Page) {
  await page.evaluate((at) => {
    for (const a of document.getAnimations()) {
      a.pause();
      a.currentTime = at;
    }
  }, MOMENT_MS);
}

/** The play states of the endless animations inside a layer, and whether the layer is drawn. */
function layerLook(page: Page, id: string) {
  return page.evaluate((layerId) => {
    const layer = document.querySelector(`[data-testid="${layerId}"]`)!;
    const states = document
      .getAnimations()
      .filter((a) => {
        const target = (a.effect as KeyframeEffect | null)?.target;
        return target && a.effect!.getTiming().iterations === Infinity && layer.contains(target);
      })
      .map((a) => a.playState);
    return { states, visibility: getComputedStyle(layer).visibility };
  }, id);
}

// A strict colour threshold: the faint decorative lines differ from the void by a few levels only.
const SHOT = { animations: "allow", caret: "hide", threshold: 0.01, maxDiffPixelRatio: 0.002 } as const;

for (const theme of THEMES) {
  test(`the intro and the main screen look as they always have, ${theme} theme`, async ({ page }) => {
    test.setTimeout(240_000);
    // The page's own timers run on the fake clock only: the update check, the terminal and the chart.
    await openAt(page, theme);
    await stepUntilTheUpdateCheckIsOver(page);
    await page.mouse.move(5, 400);
    await hold(page);
    // The terminal's and the chart's content depend on how many of their ticks the clock ran.
    const mask = [page.getByTestId("code-ticker"), page.getByTestId("telemetry-chart")];
    await expect(page).toHaveScreenshot(`intro-${theme}.png`, { ...SHOT, mask });

    await enterOnTheClock(page);
    await hold(page);
    await expect(page).toHaveScreenshot(`main-${theme}.png`, SHOT);
  });
}

// The intro's panels whose content the timers drive, with the page's clock held from the start so
// that the terminal and the chart have run the same ticks each time: their pictures at three
// moments of the chart's travelling dot (SVG timelines are held with the others). The catalog
// holds no news: the news card's scramble, built under the intro at a moment the network decides,
// would draw from the same seeded numbers as the chart's walk.
test("the intro's terminal and chart look as they always have at three held moments", async ({ page }) => {
  test.setTimeout(180_000);
  await page.addInitScript(() => {
    localStorage.setItem("korvelin-theme", "dark");
    let seed = 7;
    Math.random = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
  });
  await page.clock.install({ time: START });
  await page.clock.pauseAt(START.getTime() + 1000);
  await blockOutsideRequests(page);
  await installTestBridge(page, {
    answers: { fetch_url: catalogAnswer({ ...sampleCatalog(), news: {} }), is_installed: true, get_installed_version: "2.4.1.0", ping_host: 42 },
  });
  await page.goto("/");
  await expect(page.getByTestId("telemetry-chart")).toHaveCount(1);
  for (let i = 0; i < 60 && (await page.getByTestId("update-overlay").count()) > 0; i++) await page.clock.runFor(500);
  await expect(page.getByTestId("update-overlay")).toHaveCount(0);
  // The overlay closes after a number of steps that may vary: run on to one fixed moment.
  const now = await page.evaluate(() => Date.now());
  await page.clock.runFor(START.getTime() + 60_000 - now);
  await expect(page.getByTestId("telemetry-chart")).toBeVisible();
  await page.mouse.move(5, 400);
  for (const [k, at] of [100, 330, 560].entries()) {
    await page.evaluate((ms) => {
      for (const a of document.getAnimations()) {
        a.pause();
        a.currentTime = ms;
      }
      for (const svg of document.querySelectorAll("svg")) {
        svg.pauseAnimations();
        svg.setCurrentTime(ms / 1000);
      }
    }, at);
    await expect(page.getByTestId("telemetry-chart")).toHaveScreenshot(`chart-${k + 1}.png`, SHOT);
    if (k === 0) await expect(page.getByTestId("code-ticker")).toHaveScreenshot("terminal.png", SHOT);
  }
});

test("under the intro the backdrop keeps still, and all of it runs once the main screen shows", async ({ page }) => {
  await blockOutsideRequests(page);
  await installTestBridge(page, { answers: { fetch_url: catalogAnswer(sampleCatalog()) } });
  await page.goto("/");
  await expect(page.getByTestId("intro-screen")).toBeVisible();
  // The play states of the endless animations under the intro.
  const covered = async () => (await layerLook(page, "backdrop")).states;
  await expect.poll(async () => (await covered()).length).toBeGreaterThan(8);
  expect(new Set(await covered())).toEqual(new Set(["paused"]));
  await enterMain(page);
  expect(new Set(await covered())).toEqual(new Set(["running"]));
});

test("under the intro the frame's endless effects keep still while its entries play; all run once the main screen shows", async ({ page }) => {
  await blockOutsideRequests(page);
  await installTestBridge(page, { answers: { fetch_url: catalogAnswer(sampleCatalog()) } });
  await page.goto("/");
  await expect(page.getByTestId("intro-screen")).toBeVisible();
  await expect(page.getByTestId("news-detail")).toHaveCount(1);
  // Endless effects of elements that run nothing else (the loading bar's glow runs with its fill).
  const endless = () =>
    page.evaluate(() => {
      const frame = document.querySelector('[data-testid="frame"]')!;
      const endlessOnly = (el: Element) => el.getAnimations().every((a) => a.effect!.getTiming().iterations === Infinity);
      return document
        .getAnimations()
        .filter((a) => {
          const target = (a.effect as KeyframeEffect).target;
          return target && frame.contains(target) && endlessOnly(target);
        })
        .map((a) => a.playState);
    });
  // the news card's flicker is set going once its entry has ended
  await expect
    .poll(() => page.evaluate(() => document.getAnimations().some((a) => (a as CSSAnimation).animationName === "holoFlicker")))
    .toBe(true);
  // the cube, the status dots, the news card's flicker, beam, corners, icon and glow
  await expect.poll(async () => (await endless()).length).toBeGreaterThan(8);
  expect(new Set(await endless())).toEqual(new Set(["paused"]));
  const entries = () =>
    page.evaluate(() =>
      document
        .getAnimations()
        .filter((a) => a.effect!.getTiming().iterations !== Infinity && document.querySelector('[data-testid="frame"]')!.contains((a.effect as KeyframeEffect).target))
        .map((a) => `${(a as CSSAnimation).animationName} ${a.playState}`),
    );
  // the banners' and the news card's entries ran under the intro as they always have
  await expect.poll(async () => (await entries()).length).toBeGreaterThan(0);
  expect((await entries()).filter((e) => e.endsWith("paused"))).toEqual([]);
  await enterMain(page);
  expect(new Set(await endless())).toEqual(new Set(["running"]));
});

test("under the update overlay, once it has faded in, the intro and the backdrop keep still and are not drawn; the intro runs once it closes", async ({ page }) => {
  await page.clock.install({ time: START });
  // The page's timers wait on the clock, paused before the page starts, so the overlay stays;
  // its fade-in runs on its own. (Paused after the start, the check could end on the wall clock
  // first, and the pause's jump fire the overlay's closing.)
  await page.clock.pauseAt(START.getTime() + 30_000);
  await blockOutsideRequests(page);
  await installTestBridge(page, { answers: { fetch_url: catalogAnswer(sampleCatalog()) } });
  await page.goto("/");
  await expect(page.getByTestId("update-overlay")).toBeVisible();
  const look = async (id: string) => {
    const { states, visibility } = await layerLook(page, id);
    return { states: [...new Set(states)], visibility };
  };
  await expect.poll(() => look("intro-screen")).toEqual({ states: ["paused"], visibility: "hidden" });
  expect(await look("backdrop")).toEqual({ states: ["paused"], visibility: "hidden" });
  await stepUntilTheUpdateCheckIsOver(page);
  expect(await look("intro-screen")).toEqual({ states: ["running"], visibility: "visible" });
  // Under the intro the backdrop stays held, as it always was.
  expect(await look("backdrop")).toEqual({ states: ["paused"], visibility: "hidden" });
});

/** The main screen of the dark theme at rest, every animation held at MOMENT_MS. */
async function mainAtRest(page: Page) {
  await openAt(page, "dark");
  await stepUntilTheUpdateCheckIsOver(page);
  await enterOnTheClock(page);
}

/** Enters the main screen from the intro on the paused clock and waits until the frame has come in. */
async function enterOnTheClock(page: Page) {
  await page.getByRole("button", { name: "Войти в систему" }).click();
  await page.clock.runFor(10_000);
  await expect(page.getByTestId("intro-screen")).toHaveCount(0);
  await expect(page.getByTestId("frame")).toHaveCSS("opacity", "1");
  await expect(page.getByTestId("load-bar")).toHaveCount(0);
  // The pane's brightening after the load (loadDim) runs on the wall clock: a picture held at a
  // moment inside its 0.6 s would hold it too, and a test's next step may come before or after it.
  await expect.poll(() => page.getByTestId("main-area").evaluate((el) => el.getAnimations().length)).toBe(0);
  await page.mouse.move(5, 400);
}

test("the news detail card looks as it always has while it slides in", async ({ page }) => {
  test.setTimeout(240_000);
  await mainAtRest(page);
  // A new item's card, caught at once and held with everything else, at two moments of its entry.
  await page.evaluate(
    () =>
      new Promise<void>((resolve) => {
        const shown = () => document.querySelector('[data-testid="news-detail"][data-item]')?.getAttribute("data-item");
        const before = shown();
        const seen = new MutationObserver(() => {
          if (shown() === before) return;
          seen.disconnect();
          for (const a of document.getAnimations()) a.pause();
          resolve();
        });
        seen.observe(document.body, { subtree: true, childList: true, attributes: true });
        document.querySelectorAll<HTMLElement>('[data-testid="news-dot"]')[1].click();
      }),
  );
  const region = { x: 736, y: 352, width: 544, height: 448 };
  for (const at of [120, 330]) {
    await page.evaluate((t) => {
      for (const a of document.getAnimations()) {
        a.pause();
        a.currentTime = t;
      }
    }, at);
    await expect(page).toHaveScreenshot(`news-entry-${at}-dark.png`, { ...SHOT, clip: region });
  }
});

test("the logo cube turned by dragging to a steep pose looks as it always has", async ({ page }) => {
  test.setTimeout(240_000);
  await mainAtRest(page);
  await hold(page);
  const box = (await page.getByTestId("logo-cube").boundingBox())!;
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  // Two drags, each inside the cube: 45 px right and 40 px down, then 45 px right again,
  // which stands the cube on a corner (x -35°, y 45°), its longest diagonal upright.
  await page.mouse.move(cx - 25, cy - 25);
  await page.mouse.down();
  await page.mouse.move(cx + 20, cy + 15, { steps: 5 });
  await page.mouse.up();
  await page.mouse.move(cx - 25, cy);
  await page.mouse.down();
  await page.mouse.move(cx + 20, cy, { steps: 5 });
  await expect(page.getByTestId("logo-cube-stage")).toHaveCSS("transform", /matrix3d/);
  await expect(page.getByTestId("sidebar-head")).toHaveScreenshot("cube-steep-dark.png", SHOT);
  await page.mouse.up();
});

// The slow motions and fades, each held at two moments where the written one shows whole pixels
// (the breath: where it reaches a tenth of its way; the cube: whole degrees; the card's fade:
// steps of 0.004; a particle: whole pixels of its rise) against the pictures the continuous motion
// draws there, and holding that picture until the next such moment. The backdrop's layers are
// shown alone over the void; the cube and the card in their own pictures.
const SLOW = [
  { animation: "gridMove", keep: '[data-layer="grid"]', moments: [7000, 23000], between: 7600 },
  { animation: "crtMove", keep: '[data-layer="crt"]', moments: [500, 2000], between: 820 },
  { animation: "bgBreath", keep: '[data-layer="glow"]', moments: [3500, 7000], between: 3850 },
  // the first particle (26 s, no delay) a quarter and half of its way up: 240 and 480 px
  { animation: "particleUp", keep: '[data-layer="particle"]:nth-child(6)', moments: [6500, 13000], between: 6520 },
  { animation: "rotate3D", shot: "logo-cube", moments: [2300, 9000], between: 2330 },
  { animation: "holoFlicker", shot: "news-detail", moments: [1488, 4960], between: 1640 },
] as const;

test("the slow motions look as they always have at whole pixels and hold them in between", async ({ page }) => {
  test.setTimeout(240_000);
  await mainAtRest(page);
  await hold(page);
  for (const effect of SLOW) {
    const keep = "keep" in effect ? effect.keep : null;
    await page.evaluate((only) => {
      let e = document.getElementById("only-sheet");
      if (!e) document.head.append((e = Object.assign(document.createElement("style"), { id: "only-sheet" })));
      e.textContent = only ? `[data-testid="frame"], [data-layer]:not(${only}) { visibility: hidden !important; }` : "";
    }, keep);
    // the frame fades its visibility over 0.6 s: gone (or back) before any picture
    await expect(page.getByTestId("frame")).toHaveCSS("visibility", keep ? "hidden" : "visible");
    const at = (ms: number) =>
      page.evaluate(
        ({ name, t }) => {
          for (const a of document.getAnimations()) if ((a as CSSAnimation).animationName === name) a.currentTime = t;
        },
        { name: effect.animation, t: ms },
      );
    const shot = "shot" in effect ? page.getByTestId(effect.shot) : page;
    const name = keep ? keep.match(/"(\w+)"/)![1] : effect.animation;
    for (const [k, ms] of effect.moments.entries()) {
      await at(ms);
      // every pixel: a particle a pixel off is a few dozen of them
      await expect(shot).toHaveScreenshot(`slow-${name}-${k + 1}.png`, { ...SHOT, maxDiffPixelRatio: 0 });
    }
    // In between it shows the first moment's picture. Compared as the moments are, picture after
    // picture until one matches: a busy compositor may hand back a frame from before the seek.
    await at(effect.between);
    await expect
      .soft(shot, `${name} at ${effect.between} ms shows its picture at ${effect.moments[0]} ms`)
      .toHaveScreenshot(`slow-${name}-1.png`, { ...SHOT, maxDiffPixelRatio: 0 });
  }
});
