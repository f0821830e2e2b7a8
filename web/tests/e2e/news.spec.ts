import { test, type Page } from "@playwright/test";
import { revealSpeed } from "../../src/news/ScrambleText";
import { catalog, expect, newsItem, openMain, PRODUCT_ID } from "./product-fixtures";
import { reply } from "./support/testBridge";

test.describe.configure({ timeout: 120_000 });

const detail = (page: Page) => page.getByTestId("news-detail");
const centre = (page: Page) => page.locator('[data-testid="news-card"][data-distance="0"]');

const items = [0, 1, 2, 3, 4, 5, 6, 7].map((i) =>
  newsItem(i, i === 2 ? { description: "**Жирный** шаг и [ссылка](https://k.example/n2)\n- пункт", actionLabel: "Открыть", actionUrl: "https://k.example/go" } : {}),
);

test("the stack steps by wheel, card click and dots, the shorter way round", async ({ page }) => {
  await openMain(page, {}, catalog({ news: { [PRODUCT_ID]: items } }));
  const stack = page.getByTestId("news-stack");
  await expect(page.getByTestId("news-dot")).toHaveCount(6);
  await expect(detail(page)).toHaveAttribute("data-item", "n0");

  await stack.hover();
  await page.mouse.wheel(0, 120);
  await expect(detail(page)).toHaveAttribute("data-item", "n1");
  await expect(centre(page)).toHaveAttribute("data-item", "n1");
  await expect(stack).toHaveAttribute("data-position", "1");

  // only a horizontal delta steps back
  await page.mouse.wheel(120, 0);
  await expect(detail(page)).toHaveAttribute("data-item", "n0");

  // the card below the centre shows only its lower part
  const below = await page.locator('[data-testid="news-card"][data-distance="1"]').boundingBox();
  if (!below) throw new Error("no card below the centre");
  await page.mouse.click(below.x + below.width / 2, below.y + below.height - 6);
  await expect(detail(page)).toHaveAttribute("data-item", "n1");

  await page.getByTestId("news-dot").nth(5).click();
  await expect(detail(page)).toHaveAttribute("data-item", "n5");
  await expect(page.getByTestId("news-dot").nth(5)).toHaveAttribute("data-active", "true");
  // from item 1 to item 5 the stack turns two steps back, not four forward
  await expect(stack).toHaveAttribute("data-position", "-1");
  // from the sixth item forward to the first: one step, not five back
  await page.mouse.wheel(0, 120);
  await expect(detail(page)).toHaveAttribute("data-item", "n0");
  await expect(stack).toHaveAttribute("data-position", "0");
});

test("the detail card's markup links and action open through the launcher", async ({ page }) => {
  // the minimal theme formats at once; the timed reveal is covered by the unit tests
  await page.addInitScript(() => localStorage.setItem("korvelin-theme", "minimal"));
  const bridge = await openMain(page, {}, catalog({ news: { [PRODUCT_ID]: items } }));
  await page.getByTestId("news-row").nth(2).click();
  await expect(detail(page)).toHaveAttribute("data-item", "n2");
  await expect(detail(page).locator("strong")).toHaveText("Жирный");
  await detail(page).getByText("ссылка").click();
  await bridge.waitForCall("open_url", (c) => c.args.url === "https://k.example/n2");
  await page.getByTestId("news-action").click();
  await bridge.waitForCall("open_url", (c) => c.args.url === "https://k.example/go");
  expect(page.url()).toMatch(/^http:\/\/127\.0\.0\.1/);
});

test("a long word breaks inside the body, formatted as plain", async ({ page }) => {
  await page.addInitScript(() => localStorage.setItem("korvelin-theme", "minimal"));
  const word = "Ж".repeat(3000);
  const long = [
    newsItem(0, { description: `**Жирный** ${word}` }),
    newsItem(1, { description: `- [${word}](https://k.example/${"a".repeat(3000)})` }),
    newsItem(2, { description: word }),
  ];
  await openMain(page, {}, catalog({ news: { [PRODUCT_ID]: long } }));
  const body = page.getByTestId("news-body");
  for (const i of [0, 1, 2]) {
    await page.getByTestId("news-row").nth(i).click();
    await expect(detail(page)).toHaveAttribute("data-item", `n${i}`);
    await expect(body).toContainText("ЖЖЖ");
    expect(await body.evaluate((el) => el.scrollWidth - el.clientWidth)).toBeLessThanOrEqual(0);
  }
});

test("a middle click on a link opens it through the launcher, never in a window of the page's own", async ({ page }) => {
  await page.addInitScript(() => localStorage.setItem("korvelin-theme", "minimal"));
  const bridge = await openMain(page, {}, catalog({ news: { [PRODUCT_ID]: items } }));
  const windows: string[] = [];
  page.context().on("page", (p) => windows.push(p.url()));
  await page.getByTestId("news-row").nth(2).click();
  await detail(page).getByText("ссылка").click({ button: "middle" });
  await bridge.waitForCall("open_url", (c) => c.args.url === "https://k.example/n2");
  await page.getByRole("link", { name: "ФОРУМ" }).click({ button: "middle" });
  await bridge.waitForCall("open_url", (c) => c.args.url === "https://korvelin.example/forum/index.php");
  // A right click opens nothing.
  await detail(page).getByText("ссылка").click({ button: "right" });
  expect((await bridge.calls("open_url")).length).toBe(2);
  expect(windows).toEqual([]);
  expect(page.url()).toMatch(/^http:\/\/127\.0\.0\.1/);
});

test("the minimal theme shows a plain list and the texts at once", async ({ page }) => {
  await openMain(page, {}, catalog({ news: { [PRODUCT_ID]: items } }));
  await page.getByTestId("theme-button").click();
  await page.getByTestId("theme-button").click();
  await expect(page.locator("html")).toHaveAttribute("data-theme", "minimal");
  const rows = page.getByTestId("news-row");
  await expect(rows).toHaveCount(6);
  await rows.nth(3).click();
  await expect(rows.nth(3)).toHaveAttribute("data-active", "true");
  await expect(detail(page)).toContainText("Событие 3");
  await expect(detail(page)).toContainText("Описание события номер 3.");
  await expect(page.getByTestId("news-system-line")).toHaveCount(0);
});

test("the detail card slides in with its flicker in dark and light, and stands still in minimal", async ({ page }) => {
  await openMain(page, {}, catalog({ news: { [PRODUCT_ID]: items } }));
  // Selects item i and catches the new card's own animations, and its look, at their first frame,
  // then the panel's flicker once the card has come in.
  const entryOf = (i: number) =>
    page.evaluate(
      (i) =>
        new Promise((resolve) => {
          const seen = new MutationObserver(() => {
            const el = document.querySelector(`[data-testid="news-detail"][data-item="n${i}"]`);
            if (!el) return;
            seen.disconnect();
            // The card's box slides in; the panel in it flickers.
            const box = el.parentElement!;
            const anims = [...box.getAnimations(), ...el.getAnimations()] as CSSAnimation[];
            for (const a of anims) {
              a.pause();
              a.currentTime = 0;
            }
            const cs = getComputedStyle(box);
            const first = { names: anims.map((a) => a.animationName).sort(), opacity: cs.opacity, transform: cs.transform };
            for (const a of anims) a.play();
            // Once the entry is over, the panel flickers.
            const entry = anims.find((a) => a.animationName === "slideIn");
            let entryStart: CSSNumberish | null = null;
            const flickerStops = () => {
              entryStart = entry?.startTime ?? entryStart;
              const flicker = (el.getAnimations() as CSSAnimation[]).find((a) => a.animationName === "holoFlicker");
              const stops = (flicker?.effect as KeyframeEffect | undefined)?.getKeyframes().map((k) => [k.offset!, Number(k.opacity)] as const);
              // It keeps the phase it had when the card came: it starts when the entry started.
              const inPhase = flicker ? flicker.startTime === entryStart : undefined;
              if (stops || !anims.length) resolve({ ...first, stops, inPhase });
              else requestAnimationFrame(flickerStops);
            };
            flickerStops();
          });
          seen.observe(document.body, { subtree: true, childList: true });
          document.querySelectorAll<HTMLElement>('[data-testid="news-dot"], [data-testid="news-row"]')[i].click();
        }),
      i,
    );
  // The flicker's stops as written; the slow fade before them in steps of 0.004, each value held
  // from where the written fade reaches it until the next.
  const WRITTEN = [[0, 1], [0.93, 0.82], [0.94, 0.97], [0.96, 0.88], [0.97, 1], [1, 1]];
  const fadeAt = (offset: number) => 1 - (0.18 * offset) / 0.93;
  for (const [i, theme] of [[1, "dark"], [2, "light"]] as const) {
    await expect(page.locator("html")).toHaveAttribute("data-theme", theme);
    const { stops, ...entry } = (await entryOf(i)) as { stops: [number, number][] };
    expect(entry).toEqual({ names: ["slideIn"], opacity: "0", transform: "matrix(1, 0, 0, 1, 0, 20)", inPhase: true });
    expect(stops.filter(([o]) => WRITTEN.some(([w]) => w === o))).toEqual(WRITTEN);
    const fade = stops.filter(([o]) => o < 0.93);
    expect(new Set(fade.map(([, v]) => Math.round((1 - v) / 0.004))).size).toBe(45);
    for (const [o, v] of fade) {
      expect(Math.round((1 - v) / 0.004) * 0.004).toBeCloseTo(1 - v, 9);
      expect(v - fadeAt(o)).toBeGreaterThanOrEqual(-1e-9);
      expect(v - fadeAt(o)).toBeLessThan(0.004 + 1e-6);
    }
    await page.getByTestId("theme-button").click();
  }
  await expect(page.locator("html")).toHaveAttribute("data-theme", "minimal");
  expect(await entryOf(3)).toEqual({ names: [], opacity: "1", transform: "none", stops: undefined, inPhase: undefined });
});

test("a step of a long description's reveal redraws only its front and the scramble in view", async ({ page }) => {
  const sentences = Array.from({ length: 5000 }, (_, i) => `Строка ${i} длинного описания новости.`).join(" ");
  const long = sentences.slice(0, 142_000);
  await page.clock.install();
  await openMain(page, {}, catalog({ news: { [PRODUCT_ID]: [newsItem(0), newsItem(1, { description: long })] } }));
  await expect(detail(page)).toHaveAttribute("data-item", "n0");
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 2000);
  await page.getByTestId("news-dot").nth(1).click();
  await expect(detail(page)).toHaveAttribute("data-item", "n1");

  // Code units written into the description's text since the last look.
  await page.evaluate(() => {
    const w = window as unknown as { __written: number; __watch: MutationObserver };
    w.__written = 0;
    w.__watch = new MutationObserver((records) => {
      for (const r of records) {
        if (r.type === "characterData") w.__written += (r.target as Text).data.length;
        else for (const n of r.addedNodes) w.__written += n.textContent?.length ?? 0;
      }
    });
    w.__watch.observe(document.querySelector('[data-testid="news-body"]')!, { subtree: true, childList: true, characterData: true });
  });
  // The page's tasks after a step (its render) run before this one answers.
  const written = () =>
    page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => {
            const w = window as unknown as { __written: number; __watch: MutationObserver };
            const n = w.__written;
            w.__written = 0;
            resolve(n);
          };
          ch.port2.postMessage(null);
        }),
    );
  const step = revealSpeed(long.length);
  // empty until the first step, which lays out the whole scrambled text once
  await page.clock.runFor(350);
  expect(await written()).toBe(0);
  await page.clock.runFor(step);
  expect(await written()).toBeGreaterThanOrEqual(long.length);
  const perStep: number[] = [];
  for (let i = 0; i < 12; i++) {
    await page.clock.runFor(step);
    perStep.push(await written());
  }
  // Each step settles one more character and redraws a few hundred, not the whole text.
  expect(perStep.every((n) => n > 0 && n < 4000), perStep.join(", ")).toBe(true);

  // Scrambled text scrolled into view goes on changing at every step.
  const body = page.getByTestId("news-body");
  await body.evaluate((el) => (el.scrollTop = el.scrollHeight / 2));
  await page.waitForTimeout(500);
  const inView = () =>
    body.evaluate((el) => {
      const r = el.getBoundingClientRect();
      return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest("[data-piece]")?.textContent ?? "";
    });
  const before = await inView();
  await page.clock.runFor(step);
  await written();
  const after = await inView();
  expect(before).toHaveLength(after.length);
  expect(before).not.toBe(after);
  expect(before).not.toBe(long.slice(0, before.length));
});

test("the news under an entry are its own, however late the answers come", async ({ page }) => {
  const doc = catalog({ news: { [PRODUCT_ID]: items.slice(0, 3), "sol-a": [newsItem(7, { id: "a7" })] } });
  const slow = (ms: number) => reply({ success: true, data: JSON.stringify(doc), status: 200 }, ms);
  const bridge = await openMain(page, {}, doc);
  const calls = async () => (await bridge.calls("fetch_url")).length;
  await expect(detail(page)).toHaveAttribute("data-item", "n0");

  // An entry without news, its answer slow: nothing of the entry left stands under it meanwhile.
  await bridge.setAnswer("fetch_url", slow(3_000));
  await page.getByTestId("sidebar-item-sol-b").click();
  await expect(page.getByTestId("news-loading")).toHaveText("ЗАГРУЗКА СОБЫТИЙ...");
  await expect(detail(page)).toHaveCount(0);
  await expect(page.getByTestId("no-news")).toBeVisible({ timeout: 10_000 });

  // A slow answer for an entry already left changes nothing under the entry chosen next.
  let before = await calls();
  await page.getByTestId("sidebar-item-sol-a").click();
  await expect.poll(calls).toBeGreaterThan(before);
  await bridge.setAnswer("fetch_url", slow(0));
  before = await calls();
  await page.getByTestId(`sidebar-item-${PRODUCT_ID}`).click();
  await expect.poll(calls).toBeGreaterThan(before);
  await expect(detail(page)).toHaveAttribute("data-item", "n0");
  await page.waitForTimeout(3_500);
  await expect(detail(page)).toHaveAttribute("data-item", "n0");
  await expect(page.getByTestId("news-card").first()).not.toHaveAttribute("data-item", "a7");
});
