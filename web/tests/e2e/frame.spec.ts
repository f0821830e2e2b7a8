import { expect, test } from "@playwright/test";
import { enterMain, openInShell, sampleCatalog } from "./frame-fixtures";
import { blockOutsideRequests, catalogAnswer, compute, fail, installTestBridge, malformed, reply } from "./support/testBridge";

const row = (page: import("@playwright/test").Page, id: string) => page.getByTestId(`sidebar-item-${id}`);

test.describe("inside the launcher", () => {
  test("sidebar rows follow the catalog and the installation checks", async ({ page }) => {
    const bridge = await openInShell(page, {
      // nexus-guard is installed with an older file version, taskgrid with the catalog's.
      is_installed: compute((args) => String(args.installDir).endsWith("NexusGuard") || String(args.installDir).endsWith("TaskGrid")),
      get_installed_version: compute((args) => (String(args.installDir).endsWith("NexusGuard") ? "2.3.0.0" : "1.8.0.0")),
    });

    const sidebar = page.getByTestId("sidebar");
    await expect(sidebar.getByText("ПРОДУКТЫ")).toBeVisible();
    await expect(sidebar.getByText("СЕРВИСЫ")).toBeVisible();
    await expect(sidebar.getByText("ДРУГИЕ РЕШЕНИЯ")).toBeVisible();
    await expect(sidebar.locator("[data-testid^=sidebar-item-]")).toHaveCount(11);

    await expect(row(page, "nexus-guard")).toHaveAttribute("data-status", "update-available");
    await expect(row(page, "taskgrid")).toHaveAttribute("data-status", "installed");
    await expect(row(page, "nexus-guard").getByTestId("version-line")).toHaveText("v2.4.1");
    await expect(row(page, "taskgrid").getByTestId("status-dot")).toHaveAttribute("data-dot", "installed");

    await expect(row(page, "mediadeck")).toContainText("[СКОРО]");
    await expect(row(page, "mediadeck")).toHaveCSS("opacity", "0.6");
    await expect(row(page, "mediadeck").getByTestId("status-dot")).toHaveAttribute("data-dot", "in-dev");
    await expect(row(page, "cloud-sync").getByTestId("version-line")).toHaveCount(0);
    await expect(row(page, "cloud-sync").getByTestId("status-dot")).toHaveAttribute("data-dot", "idle");

    // Only available products are checked, with the folder under the host's root.
    const checked = (await bridge.calls("is_installed")).map((c) => c.args.installDir);
    expect(checked).toContain("C:\\KORVELIN\\NexusGuard");
    expect(checked).toContain("C:\\KORVELIN\\TaskGrid");
    expect(checked.some((d) => String(d).includes("mediadeck") || String(d).includes("cloud-sync"))).toBe(false);
    expect((await bridge.calls("get_installed_version")).find((c) => c.args.installDir === "C:\\KORVELIN\\NexusGuard")?.args)
      .toEqual({ installDir: "C:\\KORVELIN\\NexusGuard", executable: "NexusGuard.exe" });
  });

  test("the host's platform values place the products", async ({ page }) => {
    await blockOutsideRequests(page);
    const bridge = await installTestBridge(page, {
      answers: { fetch_url: catalogAnswer(sampleCatalog()) },
      platform: { installRoot: "/home/u/KORVELIN", separator: "/" },
    });
    await page.goto("/");
    await bridge.waitForCall("is_installed", (c) => c.args.installDir === "/home/u/KORVELIN/NexusGuard");
  });

  test("theme button cycles the root element's theme and names the next one", async ({ page }) => {
    await openInShell(page);
    const html = page.locator("html");
    const button = page.getByTestId("theme-button");
    await expect(html).toHaveAttribute("data-theme", "dark");
    await expect(button).toHaveAttribute("title", "Светлая тема");
    await expect(page.getByTestId("logo-cube")).toBeVisible();
    await button.click();
    await expect(html).toHaveAttribute("data-theme", "light");
    await expect(button).toHaveAttribute("title", "Минимальная тема");
    await expect(page.getByTestId("logo-cube")).toHaveCount(0);
    await button.click();
    await expect(html).toHaveAttribute("data-theme", "minimal");
    await expect(button).toHaveAttribute("title", "Тёмная тема");
    await button.click();
    await expect(html).toHaveAttribute("data-theme", "dark");
    expect(await page.evaluate(() => localStorage.getItem("korvelin-theme"))).toBe("dark");
    await page.reload();
    await expect(html).toHaveAttribute("data-theme", "dark");
  });

  test("a stored theme survives a restart", async ({ page }) => {
    await page.addInitScript(() => {
      if (!sessionStorage.getItem("seeded")) {
        localStorage.setItem("korvelin-theme", "minimal");
        sessionStorage.setItem("seeded", "1");
      }
    });
    await openInShell(page);
    await expect(page.locator("html")).toHaveAttribute("data-theme", "minimal");
    await expect(page.getByTestId("sidebar-head")).toHaveCount(0);
  });

  test("selecting an entry dims the pane under the load bar for 900 ms and loads its news", async ({ page }) => {
    const bridge = await openInShell(page);
    await expect(row(page, "nexus-guard")).toHaveAttribute("data-active", "true");
    await expect(page.getByTestId("load-bar")).toHaveCount(0);
    const before = (await bridge.calls("fetch_url")).length;

    // The bar lives 900 ms; a slow machine may not poll inside that window, so the page notes it.
    await page.evaluate(() => {
      const w = window as unknown as { loadSeen?: { bar: boolean; dimmed: boolean } };
      w.loadSeen = { bar: false, dimmed: false };
      new MutationObserver(() => {
        if (document.querySelector("[data-testid=load-bar]")) w.loadSeen!.bar = true;
        if (document.querySelector("[data-testid=main-area][data-loading=true]")) w.loadSeen!.dimmed = true;
      }).observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    await row(page, "cloud-sync").click();
    await expect(row(page, "cloud-sync")).toHaveAttribute("data-active", "true");
    await expect(row(page, "nexus-guard")).toHaveAttribute("data-active", "false");
    await expect.poll(() => page.evaluate(() => (window as unknown as { loadSeen: object }).loadSeen)).toEqual({ bar: true, dimmed: true });
    await expect(page.getByTestId("load-bar")).toHaveCount(0);
    await expect(page.getByTestId("main-area")).toHaveCSS("opacity", "1");
    expect((await bridge.calls("fetch_url")).length).toBeGreaterThan(before);

    // A service gets the link card; the partner banner aims at one product only.
    await expect(page.getByTestId("link-card")).toContainText("CLOUD SYNC");
    await expect(page.getByTestId("banner-grid").locator(":scope > *")).toHaveCount(3);
    await row(page, "nexus-guard").click();
    await expect(page.getByTestId("banner-grid").locator(":scope > *")).toHaveCount(4);

    // An entry in development gets no card.
    await row(page, "dispatch").click();
    await expect(page.getByTestId("link-card")).toHaveCount(0);
    await expect(page.getByText("От партнёров")).toBeVisible();
  });

  test("the load bar's glow reaches past its track", async ({ page }) => {
    test.setTimeout(120_000);
    await openInShell(page);
    // The bar lives 900 ms; a copy made as it appears stays for the measurement.
    await page.evaluate(() => {
      new MutationObserver((_, seen) => {
        const bar = document.querySelector<HTMLElement>("[data-testid=load-bar]");
        if (!bar) return;
        seen.disconnect();
        const copy = bar.cloneNode(true) as HTMLElement;
        copy.dataset.testid = "load-bar-copy";
        bar.parentElement!.append(copy);
      }).observe(document.body, { subtree: true, childList: true });
    });
    await row(page, "cloud-sync").click();
    const track = page.getByTestId("load-bar-copy");
    await expect(track).toBeVisible();
    await expect(page.getByTestId("main-area")).toHaveCSS("opacity", "1");
    // Everything still, the bar at 600 ms of its run.
    await page.evaluate(() => {
      for (const a of document.getAnimations()) {
        if ((a as CSSAnimation).animationName === "loadDim") a.finish();
        a.pause();
        if ((a as CSSAnimation).animationName === "loadBar") a.currentTime = 600;
      }
    });
    const box = (await track.boundingBox())!;
    // The 12 px below the track, over the bar's first half, with the bar and without it.
    const below = { x: box.x + 8, y: box.y + box.height, width: box.width / 2 - 16, height: 12 };
    const blueOf = async () => {
      const png = (await page.screenshot({ clip: below })).toString("base64");
      return page.evaluate(async (data) => {
        const img = new Image();
        img.src = `data:image/png;base64,${data}`;
        await img.decode();
        const canvas = document.createElement("canvas");
        [canvas.width, canvas.height] = [img.width, img.height];
        const ctx = canvas.getContext("2d")!;
        ctx.drawImage(img, 0, 0);
        const px = ctx.getImageData(0, 0, img.width, img.height).data;
        let sum = 0;
        for (let i = 2; i < px.length; i += 4) sum += px[i];
        return sum / (px.length / 4);
      }, png);
    };
    const lit = await blueOf();
    await track.evaluate((el) => ((el.firstElementChild as HTMLElement).style.visibility = "hidden"));
    const dark = await blueOf();
    expect(lit - dark).toBeGreaterThan(8);
  });

  test("the link card reports the click and opens the address", async ({ page }) => {
    // A slow open keeps the button busy long enough to be seen on a loaded machine.
    const bridge = await openInShell(page, { open_url: reply(null, 1_500) });
    await row(page, "cloud-sync").click();
    const go = page.getByTestId("link-card").getByRole("button", { name: "ПЕРЕЙТИ" });
    await expect(go).toHaveAttribute("title", "https://korvelin.example/cloud/");
    await go.click();
    await expect(go).toBeDisabled();
    // The declared dimming, not the computed one: the fade towards it may still be running.
    expect(await go.evaluate((el) => (el as HTMLElement).style.opacity)).toBe("0.6");
    const track = await bridge.waitForCall("track_click");
    expect(track.args).toEqual({ id: "cloud-sync", kind: "link" });
    const open = await bridge.waitForCall("open_url");
    expect(open.args).toEqual({ url: "https://korvelin.example/cloud/" });
    await expect(go).toBeEnabled();

    await row(page, "keyring").click();
    const soon = page.getByTestId("link-card").getByRole("button", { name: "СКОРО" });
    await expect(soon).toBeDisabled();
    await expect(soon).toHaveAttribute("title", "Ссылка пока не добавлена");
  });

  test("the page plays through one audio context however many cards and rows come and go", async ({ page }) => {
    await page.addInitScript(() => {
      const made: AudioContext[] = [];
      (window as unknown as { __contexts: AudioContext[] }).__contexts = made;
      const Base = window.AudioContext;
      window.AudioContext = class extends Base {
        constructor(options?: AudioContextOptions) {
          super(options);
          made.push(this);
        }
      };
    });
    await openInShell(page);
    const contexts = () =>
      page.evaluate(() => {
        const made = (window as unknown as { __contexts: AudioContext[] }).__contexts;
        return { made: made.length, open: made.filter((c) => c.state !== "closed").length };
      });
    const visit = async () => {
      await row(page, "cloud-sync").click();
      const go = page.getByTestId("link-card").getByRole("button", { name: "ПЕРЕЙТИ" });
      await go.click();
      await expect(go).toBeEnabled();
      await row(page, "keyring").click();
      await expect(page.getByTestId("link-card").getByRole("button", { name: "СКОРО" })).toBeVisible();
    };
    await visit();
    expect(await contexts()).toEqual({ made: 1, open: 1 });
    for (let i = 0; i < 4; i++) await visit();
    for (const id of ["nexus-guard", "taskgrid", "docuflow", "codeloom", "keyring", "safebox"]) await row(page, id).hover();
    await page.waitForTimeout(1_500);
    expect(await contexts()).toEqual({ made: 1, open: 1 });
  });

  test("footer shows the host's figures and version, and no context menu opens", async ({ page }) => {
    const bridge = await openInShell(page, { ping_host: 150, downloads_dir_size: 12, "plugin:app|version": "1.0.7" });
    await expect(page.getByTestId("footer-net")).toHaveText("СТАБИЛЬНА");
    await expect(page.getByTestId("footer-ping")).toHaveText("150мс");
    await expect(page.getByTestId("footer-ping")).toHaveCSS("color", "rgb(0, 229, 255)");
    await expect(page.getByTestId("footer-cache")).toHaveText("12МБ");
    await expect(page.getByTestId("footer-version")).toHaveText("1.0.7");
    expect((await bridge.calls("ping_host"))[0].args).toEqual({ url: "https://korvelin.example/download/content.json" });

    await bridge.setAnswer("ping_host", fail("Сервер недоступен"));
    await expect(page.getByTestId("footer-net")).toHaveText("НЕТ СВЯЗИ", { timeout: 6_000 });
    await expect(page.getByTestId("footer-ping")).toHaveText("—мс");

    const prevented = await page.evaluate(() => {
      const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.querySelector("[data-testid=sidebar]")!.dispatchEvent(e);
      return e.defaultPrevented;
    });
    expect(prevented).toBe(true);
  });

  test("answers of the wrong shape fail their own calls only", async ({ page }) => {
    // The catalog's launcher is the version assumed when the query fails: no update is found.
    const doc = sampleCatalog();
    doc.launcher = { ...doc.launcher!, version: "1.0.4" };
    const bridge = await openInShell(
      page,
      {
        "plugin:app|version": malformed({ version: "1.0.7" }),
        is_installed: malformed("false"),
        ping_host: malformed({ ms: 25 }),
        downloads_dir_size: malformed(null),
      },
      doc,
    );
    // Every answer has been taken in by now: the probe has run twice.
    await bridge.waitForCall("downloads_dir_size");
    await bridge.waitForCall("is_installed", (c) => c.args.installDir === "C:\\KORVELIN\\NexusGuard");
    await expect.poll(async () => (await bridge.calls("ping_host")).length, { timeout: 10_000 }).toBeGreaterThan(1);
    await expect(page.getByTestId("footer-version")).toHaveText("1.0.1");
    await expect(page.getByTestId("footer-ping")).toHaveText("—мс");
    await expect(page.getByTestId("footer-cache")).toHaveText("—");
    await expect(row(page, "nexus-guard")).toHaveAttribute("data-status", "available");
    await expect(page.getByTestId("main-area")).toBeVisible();
    await expect(page.getByTestId("frame-failure")).toHaveCount(0);
    expect(await bridge.calls("download_product")).toHaveLength(0);
  });

  test("a press on the bar's free space drags the window, one on a control does not", async ({ page }) => {
    const bridge = await openInShell(page);
    const drags = async () => (await bridge.calls("plugin:window|start_dragging")).length;
    await page.getByText("КОРВЕЛИН", { exact: true }).first().click();
    await expect.poll(drags).toBe(1);
    await page.getByTestId("title-bar").click({ button: "right", position: { x: 700, y: 5 } });
    await expect.poll(drags).toBe(2);
    await page.getByTestId("theme-button").click();
    await page.getByRole("link", { name: "ФОРУМ" }).click();
    await page.getByRole("button", { name: "Свернуть" }).click();
    await bridge.waitForCall("open_url");
    await bridge.waitForCall("minimize_window");
    expect(await drags()).toBe(2);
    expect((await bridge.calls("open_url"))[0].args).toEqual({ url: "https://korvelin.example/forum/index.php" });
    await page.getByRole("button", { name: "Развернуть" }).click();
    await page.getByRole("button", { name: "Закрыть" }).click();
    await bridge.waitForCall("toggle_maximize");
    await bridge.waitForCall("close_window");
    expect(page.url()).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/$/);
  });

  test("the title bar's drop-downs lie above the news at the smallest window", async ({ page }) => {
    test.setTimeout(120_000);
    await page.setViewportSize({ width: 1024, height: 680 });
    const doc = sampleCatalog();
    const solution = doc.solutions![0];
    doc.solutions = [solution, { ...solution, id: "sol-2", name: "Решение 2" }, { ...solution, id: "sol-3", name: "Решение 3" }];
    const bridge = await openInShell(page, {}, doc);
    await expect(page.getByTestId("news-dot").first()).toBeVisible();

    // Every point of an open panel, rows and the gaps between them, belongs to the panel
    // (4 px in from its edges, inside its rounded corners).
    const foreignPoints = (panel: string) =>
      page.getByTestId(panel).evaluate((el) => {
        const r = el.getBoundingClientRect();
        const foreign = new Set<string>();
        for (let y = r.top + 4; y < r.bottom - 4; y += 2)
          for (let x = r.left + 4; x < r.right - 4; x += 2) {
            const hit = document.elementFromPoint(x, y);
            if (hit && !el.contains(hit)) foreign.add(hit.getAttribute("data-testid") ?? hit.tagName);
          }
        return [...foreign];
      });
    await page.getByTestId("settings-button").click();
    await expect(page.getByTestId("settings-exit")).toBeVisible();
    expect(await foreignPoints("settings-panel")).toEqual([]);
    await page.getByTestId("settings-exit").click();
    await bridge.waitForCall("close_window");
    await page.getByTestId("settings-button").click();

    await page.getByTestId("support-button").click();
    await expect(page.getByTestId("support-feedback")).toBeVisible();
    expect(await foreignPoints("support-panel")).toEqual([]);
  });

  test("hidden solutions stay out of the sidebar; an ill-formed stored list hides nothing", async ({ page }) => {
    await page.addInitScript(() => localStorage.setItem("korvelin-hidden-solutions", '["office-kit"]'));
    await openInShell(page);
    await expect(row(page, "nexus-guard")).toBeVisible();
    await expect(row(page, "office-kit")).toHaveCount(0);
    await page.addInitScript(() => localStorage.setItem("korvelin-hidden-solutions", '{"office-kit":true}'));
    await page.reload();
    await enterMain(page);
    await expect(row(page, "office-kit")).toBeVisible();
  });
});

test.describe("a catalog of other shapes", () => {
  type Doc = Record<string, unknown> & ReturnType<typeof sampleCatalog>;
  const CASES: [string, (doc: Doc) => void][] = [
    [
      "lists of other types",
      (doc) => {
        doc.products = { first: doc.products![0] } as never;
        doc.banners = { first: doc.banners![0] } as never;
        doc.solutions = "office-kit" as never;
      },
    ],
    [
      "entries and fields of other types",
      (doc) => {
        doc.products = [null, 7, "nexus-guard", ...doc.products!] as never;
        (doc.products[3] as Record<string, unknown>).name = { ru: "Имя" };
        doc.banners![0].title = ["Заголовок"] as never;
        doc.news!["nexus-guard"] = { first: doc.news!["nexus-guard"][0] } as never;
        doc.news!["cloud-sync"][0].title = 42 as never;
      },
    ],
  ];
  const NO_FETCH = { success: false, data: "", status: 0 };
  // Each way in which a catalog reaches the page: the host, the page's own request, the stored copy.
  const SOURCES: [string, (page: import("@playwright/test").Page, doc: unknown) => Promise<unknown>][] = [
    ["through fetch_url", (page, doc) => installTestBridge(page, { answers: { fetch_url: catalogAnswer(doc) } })],
    [
      "through the page's own request",
      async (page, doc) => {
        await page.route("**/download/content.json*", (route) => route.fulfill({ contentType: "application/json", body: JSON.stringify(doc) }));
        return installTestBridge(page, { answers: { fetch_url: NO_FETCH } });
      },
    ],
    [
      "from the cache",
      async (page, doc) => {
        await page.addInitScript((data) => {
          localStorage.setItem("korvelin-content-cache", JSON.stringify({ savedAt: Date.now() - 60_000, data }));
        }, doc);
        return installTestBridge(page, { answers: { fetch_url: NO_FETCH } });
      },
    ],
  ];

  for (const [source, serve] of SOURCES) {
    for (const [name, spoil] of CASES) {
      test(`${name}, ${source}: the window keeps its controls and the rest shows`, async ({ page }) => {
        await blockOutsideRequests(page);
        const doc = sampleCatalog() as Doc;
        spoil(doc);
        await serve(page, doc);
        await page.goto("/");
        await enterMain(page);
        for (const title of ["Свернуть", "Развернуть", "Закрыть"]) await expect(page.getByRole("button", { name: title })).toBeVisible();
        await row(page, "cloud-sync").click();
        await expect(page.getByTestId("link-card")).toContainText("CLOUD SYNC");
        await expect(page.getByTestId("news-detail")).toBeVisible();
        await expect(page.getByTestId("frame-failure")).toHaveCount(0);
      });
    }
  }
});

test.describe("when the catalog gives nothing to show", () => {
  const NO_FETCH = { success: false, data: "", status: 0 };

  test("without any catalog the pane says so, and the page asks again until one comes", async ({ page }) => {
    await blockOutsideRequests(page);
    const bridge = await installTestBridge(page, { answers: { fetch_url: NO_FETCH } });
    await page.goto("/");
    await enterMain(page);
    await expect(page.getByTestId("content-none")).toHaveText("НЕ УДАЛОСЬ ЗАГРУЗИТЬ КОНТЕНТ. ПОВТОРИМ АВТОМАТИЧЕСКИ");
    await expect(page.getByTestId("content-none")).toHaveCSS("animation-name", "none");
    const asked = (await bridge.calls("fetch_url")).length;
    // The first retry is 5 s after the first load without a catalog.
    await bridge.setAnswer("fetch_url", catalogAnswer(sampleCatalog()));
    await expect(row(page, "nexus-guard")).toBeVisible({ timeout: 15_000 });
    await expect(page.getByTestId("news-detail")).toBeVisible();
    await expect(page.getByTestId("content-none")).toHaveCount(0);
    expect((await bridge.calls("fetch_url")).length).toBeGreaterThan(asked);
  });

  const WITHOUT: [string, (doc: ReturnType<typeof sampleCatalog>) => void, string][] = [
    ["the default entry", (doc) => void (doc.products = doc.products!.filter((p) => p.id !== "nexus-guard")), "ВЫБЕРИТЕ РАЗДЕЛ В СПИСКЕ СЛЕВА"],
    ["any entry", (doc) => Object.assign(doc, { products: [], services: [], solutions: [] }), "В КАТАЛОГЕ НЕТ РАЗДЕЛОВ"],
  ];
  for (const [name, strip, notice] of WITHOUT) {
    test(`a catalog without ${name}: the pane says "${notice}"`, async ({ page }) => {
      await blockOutsideRequests(page);
      const doc = sampleCatalog();
      strip(doc);
      await installTestBridge(page, { answers: { fetch_url: catalogAnswer(doc) } });
      await page.goto("/");
      await enterMain(page);
      await expect(page.getByTestId("content-none")).toHaveText(notice);
    });
  }

  test("a catalog nested deeper than the engine writes back as text still shows", async ({ page }) => {
    await blockOutsideRequests(page);
    const levels = 200_000;
    const deep = `${"[".repeat(levels)}${"]".repeat(levels)}`;
    const body = JSON.stringify(sampleCatalog()).replace('"products":[{', `"products":[{"deep":${deep},`);
    await installTestBridge(page, { answers: { fetch_url: { success: true, data: body, status: 200 } } });
    await page.goto("/");
    await enterMain(page);
    await expect(row(page, "nexus-guard")).toBeVisible();
    await expect(page.getByTestId("news-detail")).toBeVisible();
  });
});

test("a colour name outside the seven makes no request and adds no layer", async ({ page }) => {
  const hostile = "accent-rgb),0), transparent), url(/accent-probe.png), linear-gradient(rgba(var(--accent";
  const probes: string[] = [];
  page.on("request", (r) => void (r.url().includes("accent-probe") && probes.push(r.url())));
  const doc = sampleCatalog();
  doc.products![0].accentColor = hostile;
  doc.banners = doc.banners!.map((b) => ({ ...b, accentColor: hostile }));
  doc.news!["nexus-guard"] = doc.news!["nexus-guard"].map((n) => ({ ...n, accentColor: hostile }));
  await openInShell(page, {}, doc);
  await expect(page.getByTestId("banner-card")).toHaveCount(4);
  await expect(page.getByTestId("news-detail")).toBeVisible();

  const styled = await page.evaluate(() =>
    [...document.querySelectorAll("*")].filter((el) => {
      const cs = getComputedStyle(el);
      return [cs.backgroundImage, cs.background, cs.boxShadow, cs.borderColor].some((v) => v.includes("accent-probe"));
    }).length,
  );
  expect(styled).toBe(0);
  // The active row of that entry draws no layer of its own colour.
  await expect(row(page, "nexus-guard")).toHaveCSS("background-image", "none");
  expect(probes).toEqual([]);
});

for (const count of [4, 5, 10]) {
  test(`${count} banners for every entry stay in their band above the news`, async ({ page }) => {
    const doc = sampleCatalog();
    const model = doc.banners![0];
    doc.banners = Array.from({ length: count }, (_, i) => ({ ...model, id: `banner-${i}`, title: `Баннер ${i}`, productIds: undefined, productId: undefined }));
    await openInShell(page, {}, doc);
    const cards = page.getByTestId("banner-card");
    await expect(cards).toHaveCount(count);
    await expect(cards.last()).toHaveCSS("opacity", "1");
    const grid = page.getByTestId("banner-grid");
    const heading = page.getByRole("heading", { name: "Лента событий" });
    const band = (await grid.boundingBox())!;
    expect(band.height).toBe(130);
    expect(band.y + band.height).toBeLessThanOrEqual((await heading.boundingBox())!.y);
    // The cards whose middle is covered or cut away: those of the rows the band hides, never
    // one drawn over the heading or the news.
    const hidden = await page.evaluate(() =>
      [...document.querySelectorAll('[data-testid="banner-card"]')].filter((card) => {
        const r = card.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return hit === null || !card.contains(hit);
      }).length,
    );
    const scrolls = await grid.evaluate((el) => el.scrollHeight > el.clientHeight);
    expect(scrolls).toBe(count > 4);
    // Four columns as one row: each card takes a quarter of the band.
    const first = (await cards.first().boundingBox())!;
    expect(first.width).toBeGreaterThan(band.width / 4 - 20);
    expect(first.width).toBeLessThanOrEqual(band.width / 4);
    if (count > 4) {
      // The rows beyond the first are reached by scrolling the band, a row at a time.
      expect(hidden).toBe(count - 4);
      await grid.hover();
      await page.mouse.wheel(0, 400);
      await expect.poll(() => grid.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
      await grid.evaluate((el) => (el.scrollTop = el.scrollHeight));
      await expect.poll(async () => {
        const last = (await cards.last().boundingBox())!;
        const box = (await grid.boundingBox())!;
        return last.y >= box.y - 1 && last.y + last.height <= box.y + box.height + 1;
      }).toBe(true);
    } else {
      expect(hidden).toBe(0);
    }
  });
}

test("links that are no web addresses are not offered", async ({ page }) => {
  const SCHEMES = ["javascript:alert(1)", "file:///etc/passwd", "data:text/html,<b>x</b>"];
  const doc = sampleCatalog();
  const service = doc.services![0];
  const item = doc.news!["cloud-sync"][0];
  doc.services = SCHEMES.map((url, i) => ({ ...service, id: `svc-${i}`, name: `Сервис ${i}`, linkUrl: url }));
  for (const [i, url] of SCHEMES.entries()) doc.news![`svc-${i}`] = [{ ...item, actionLabel: "Открыть", actionUrl: url }];
  doc.banners = SCHEMES.map((url, i) => ({ ...doc.banners![0], id: `banner-${i}`, productIds: undefined, linkUrl: url }));
  const bridge = await openInShell(page, {}, doc);

  for (const i of SCHEMES.keys()) {
    await row(page, `svc-${i}`).click();
    const button = page.getByTestId("link-card").getByRole("button");
    await expect(button).toHaveText("СКОРО");
    await expect(button).toBeDisabled();
    await expect(button).toHaveAttribute("title", "Ссылка пока не добавлена");
    await expect(page.getByTestId("news-action")).toHaveText("СКОРО");
    await expect(page.getByTestId("news-action")).toBeDisabled();
    await button.click({ force: true });
  }
  const banners = page.getByTestId("banner-button");
  await expect(banners).toHaveCount(3);
  for (const i of SCHEMES.keys()) {
    await expect(banners.nth(i)).toHaveText("СКОРО");
    await expect(banners.nth(i)).toBeDisabled();
    await expect(banners.nth(i)).toHaveAttribute("title", "Рекламное место занято — свяжитесь с нами");
    await banners.nth(i).click({ force: true });
  }
  expect(await bridge.calls("track_click")).toEqual([]);
  expect(await bridge.calls("open_url")).toEqual([]);
});
