import { test, type Page } from "@playwright/test";
import type { CatalogEntry } from "../../src/catalog/types";
import { catalog, expect, openMain, product, PRODUCT_ID } from "./product-fixtures";
import { blockOutsideRequests, compute, fail, hang, malformed, reply, type AnswerTable, type TestBridge } from "./support/testBridge";

test.describe.configure({ timeout: 120_000 });

const card = (page: Page) => page.getByTestId("product-card");
const action = (page: Page) => page.getByTestId("product-action");
const info = (page: Page) => page.getByTestId("product-info");
const DOWNLOADED = "Скачан: C:\\KORVELIN\\downloads\\nexus-setup.exe";
const ok = (message = "ok") => ({ success: true, message });
const refused = (message: string) => ({ success: false, message });

async function cmds(bridge: TestBridge): Promise<string[]> {
  return (await bridge.calls()).map((c) => c.cmd).filter((c) => !c.startsWith("plugin:") && !["fetch_url", "ping_host", "downloads_dir_size"].includes(c));
}

/** Notes the wave of every tone the page starts: only the error cue uses "sawtooth", only success "sine". */
async function recordCues(page: Page) {
  await page.addInitScript(() => {
    const waves: string[] = [];
    (window as unknown as { __waves: string[] }).__waves = waves;
    const start = OscillatorNode.prototype.start;
    OscillatorNode.prototype.start = function (this: OscillatorNode, ...a: [number?]) {
      waves.push(this.type);
      return start.apply(this, a);
    };
  });
  const waves = () => page.evaluate(() => (window as unknown as { __waves: string[] }).__waves);
  return {
    /** Forgets the cues so far: the intro's own, whose success cue follows the enter press by 80 ms. */
    reset: async () => {
      await expect.poll(waves).toContain("sine");
      await page.evaluate(() => void ((window as unknown as { __waves: string[] }).__waves.length = 0));
    },
    heard: async () => {
      const w = await waves();
      return [...(w.includes("sawtooth") ? ["error"] : []), ...(w.includes("sine") ? ["success"] : [])];
    },
  };
}

/** The calls made after the card's first check (is_installed answered false). */
async function flowCalls(bridge: TestBridge): Promise<string[]> {
  const all = await cmds(bridge);
  return all.slice(all.indexOf("download_product"));
}

test.describe("installing", () => {
  test("a waited installer: placement steps, shortcut removal, installed", async ({ page }) => {
    const bridge = await openMain(
      page,
      {
        download_product: reply(ok(DOWNLOADED)),
        install_product: reply(ok()),
        find_installed_exe: "",
        relocate_dir: ok(),
        remove_desktop_shortcuts: ok(),
      },
      catalog({ product: product({ installerArgs: ["/S", "/D=C:\\KORVELIN\\nexus-guard"], installerDefaultDir: "C:\\Nexus", shortcutName: "Nexus" }) }),
    );
    await expect(card(page)).toHaveAttribute("data-status", "available");
    await expect(action(page)).toHaveText("СКАЧАТЬ");
    await action(page).click();
    await expect(card(page)).toHaveAttribute("data-status", "installed");
    await expect(action(page)).toHaveText("ЗАПУСТИТЬ");
    await expect(page.getByTestId("product-badge")).toHaveText("АКТИВИРОВАНА");

    expect(await flowCalls(bridge)).toEqual([
      "download_product",
      "install_product",
      "is_installed",
      "find_installed_exe",
      "relocate_dir",
      "remove_desktop_shortcuts",
    ]);
    const dir = "C:\\KORVELIN\\nexus-guard";
    expect((await bridge.calls("download_product"))[0].args).toEqual({
      productId: PRODUCT_ID,
      url: "https://k.example/download/nexus-setup.exe",
      targetDir: null,
      event: "download",
    });
    expect((await bridge.calls("install_product"))[0].args).toEqual({
      productId: PRODUCT_ID,
      installerPath: "C:\\KORVELIN\\downloads\\nexus-setup.exe",
      args: ["/S", "/D=C:\\KORVELIN\\nexus-guard"],
      wait: true,
    });
    expect((await bridge.calls("find_installed_exe"))[0].args).toEqual({ exeName: "Nexus" });
    expect((await bridge.calls("relocate_dir"))[0].args).toEqual({ from: "C:\\Nexus", to: dir });
    expect((await bridge.calls("remove_desktop_shortcuts"))[0].args).toEqual({ productName: "Nexus", installDir: dir });
    await expect(info(page)).toHaveText("v2.1.0 · 124 MB");
  });

  test("on a host with its own root the installer's own folder is mapped as the install folder is", async ({ page }) => {
    const bridge = await openMain(
      page,
      { download_product: ok("Скачан: /home/u/KORVELIN/downloads/nexus-setup.exe"), install_product: ok(), find_installed_exe: "", relocate_dir: ok(), remove_desktop_shortcuts: ok() },
      catalog({ product: product({ installerArgs: ["/S"], installerDefaultDir: "C:\\Nexus", installPath: "D:\\Apps\\Nexus" }) }),
      { installRoot: "/home/u/KORVELIN", separator: "/" },
    );
    await action(page).click();
    await expect(card(page)).toHaveAttribute("data-status", "installed");
    expect((await bridge.calls("relocate_dir"))[0].args).toEqual({ from: "/home/u/KORVELIN/Nexus", to: "/home/u/KORVELIN/Apps/Nexus" });
  });

  test("a found executable is moved even when the move is refused, and nothing is relocated", async ({ page }) => {
    const bridge = await openMain(
      page,
      {
        download_product: ok(DOWNLOADED),
        install_product: ok(),
        find_installed_exe: "C:\\Program Files\\Nexus\\nexus.exe",
        move_exe_to_dir: refused("нельзя"),
        remove_desktop_shortcuts: fail("сломано"),
      },
      catalog({ product: product({ installerArgs: ["/S"], installerDefaultDir: "C:\\Nexus" }) }),
    );
    await action(page).click();
    await expect(card(page)).toHaveAttribute("data-status", "installed");
    expect(await flowCalls(bridge)).toEqual([
      "download_product",
      "install_product",
      "is_installed",
      "find_installed_exe",
      "move_exe_to_dir",
      "remove_desktop_shortcuts",
    ]);
    expect((await bridge.calls("find_installed_exe"))[0].args).toEqual({ exeName: "nexus guard" });
    expect((await bridge.calls("move_exe_to_dir"))[0].args).toEqual({
      exePath: "C:\\Program Files\\Nexus\\nexus.exe",
      targetDir: "C:\\KORVELIN\\nexus-guard",
    });
    await expect(page.getByTestId("product-error")).toHaveCount(0);
  });

  for (const [label, args] of [
    ["absent", undefined],
    ["empty", []],
  ] as const) {
    test(`installer arguments ${label}: no wait, no placement, shortcuts still removed`, async ({ page }) => {
      const bridge = await openMain(
        page,
        { download_product: ok(DOWNLOADED), install_product: ok(), remove_desktop_shortcuts: ok() },
        catalog({ product: product({ installerArgs: args as string[] | undefined }) }),
      );
      await action(page).click();
      await expect(card(page)).toHaveAttribute("data-status", "installed");
      expect(await flowCalls(bridge)).toEqual(["download_product", "install_product", "remove_desktop_shortcuts"]);
      const install = (await bridge.calls("install_product"))[0].args;
      expect(install.wait).toBe(false);
      expect(install.args).toEqual(args ?? null);
    });
  }

  test("a portable .EXE is saved into its folder and nothing else runs", async ({ page }) => {
    const bridge = await openMain(
      page,
      { download_product: ok("Скачан: C:\\KORVELIN\\nexus-guard\\Nexus.EXE") },
      catalog({ product: product({ portable: true, downloadUrl: "https://k.example/Nexus.EXE" }) }),
    );
    await action(page).click();
    await expect(card(page)).toHaveAttribute("data-status", "installed");
    expect(await flowCalls(bridge)).toEqual(["download_product"]);
    expect((await bridge.calls("download_product"))[0].args.targetDir).toBe("C:\\KORVELIN\\nexus-guard");
  });

  test("an archive is unpacked into the install folder, portable or not", async ({ page }) => {
    const bridge = await openMain(
      page,
      { download_product: ok("Скачан: C:\\KORVELIN\\downloads\\pack.zip"), install_portable: ok() },
      catalog({ product: product({ downloadUrl: "https://k.example/pack.zip", installPath: "D:\\Apps\\Nexus" }) }),
    );
    await action(page).click();
    await expect(card(page)).toHaveAttribute("data-status", "installed");
    expect(await flowCalls(bridge)).toEqual(["download_product", "install_portable"]);
    expect((await bridge.calls("install_portable"))[0].args).toEqual({
      archivePath: "C:\\KORVELIN\\downloads\\pack.zip",
      installDir: "D:\\Apps\\Nexus",
    });
  });

  const failures: [string, AnswerTable, Partial<Parameters<typeof product>[0]>, string][] = [
    ["download refused", { download_product: refused("Сервер ответил: HTTP 404 Not Found") }, {}, "Сервер ответил: HTTP 404 Not Found"],
    ["download gives no path", { download_product: ok("Скачан:   ") }, {}, "Не удалось определить путь скачанного файла"],
    [
      "unpacking refused",
      { download_product: ok("Скачан: C:\\d\\p.zip"), install_portable: refused("Архив повреждён") },
      { downloadUrl: "https://k.example/p.zip" },
      "Архив повреждён",
    ],
    [
      "unpacking unreachable",
      { download_product: ok("Скачан: C:\\d\\p.zip"), install_portable: fail("нет команды") },
      { downloadUrl: "https://k.example/p.zip" },
      "Команда распаковки недоступна",
    ],
    ["installer refused", { download_product: ok(DOWNLOADED), install_product: refused("Установщик не найден: X") }, {}, "Установщик не найден: X"],
    ["no link", {}, { downloadUrl: undefined }, "У продукта нет ссылки на установщик"],
    // Inside the launcher a rejected call is a failure, not an installation.
    ["download rejected", { download_product: fail('invalid args `url` for command `download_product`') }, {}, "Команда загрузки недоступна"],
    ["installer rejected", { download_product: ok(DOWNLOADED), install_product: fail("нет команды") }, {}, "Команда установки недоступна"],
    // An answer that is not a {success, message} record ends the flow too.
    ["download answers null", { download_product: malformed(null) }, {}, "Неверный ответ лаунчера"],
    ["installer answers without its message", { download_product: ok(DOWNLOADED), install_product: malformed({ success: true }) }, {}, "Неверный ответ лаунчера"],
    [
      "unpacking answers without success",
      { download_product: ok("Скачан: C:\\d\\p.zip"), install_portable: malformed({ message: "ok" }) },
      { downloadUrl: "https://k.example/p.zip" },
      "Неверный ответ лаунчера",
    ],
  ];
  for (const [label, answers, patch, message] of failures) {
    test(`failure: ${label}`, async ({ page }) => {
      const cues = await recordCues(page);
      const bridge = await openMain(page, answers, catalog({ product: product(patch) }));
      await expect(card(page)).toHaveAttribute("data-status", "available");
      await cues.reset();
      await action(page).click();
      await expect(page.getByTestId("product-error")).toHaveText(`· ${message}`);
      await expect(card(page)).toHaveAttribute("data-status", "available");
      await expect(card(page)).toHaveAttribute("data-busy", "false");
      await expect(action(page)).toBeEnabled();
      expect(await bridge.calls("remove_desktop_shortcuts")).toHaveLength(0);
      expect(await cues.heard()).toEqual(["error"]);
    });
  }

  for (const [label, patch, path] of [
    ["install folder", { installPath: "D:\\..\\..\\.ssh" }, "D:\\..\\..\\.ssh"],
    ["installer's own folder", { installerArgs: ["/S"], installerDefaultDir: "..\\Documents" }, "..\\Documents"],
  ] satisfies [string, Partial<CatalogEntry>, string][]) {
    test(`an ${label} with a ".." component is not used: the flow fails and nothing is called`, async ({ page }) => {
      const cues = await recordCues(page);
      const bridge = await openMain(
        page,
        { is_installed: false, download_product: ok(DOWNLOADED), install_product: ok(), relocate_dir: ok(), remove_desktop_shortcuts: ok() },
        catalog({ product: product(patch) }),
      );
      await expect(card(page)).toHaveAttribute("data-status", "available");
      await cues.reset();
      const before = (await cmds(bridge)).length;
      await action(page).click();
      await expect(page.getByTestId("product-error")).toHaveText(`· Путь в каталоге недопустим (в нём есть «.» или «..»): ${path}`);
      await expect(card(page)).toHaveAttribute("data-status", "available");
      await expect(action(page)).toBeEnabled();
      await page.waitForTimeout(300);
      expect((await cmds(bridge)).slice(before)).toEqual([]);
      expect(await cues.heard()).toEqual(["error"]);
    });
  }

  test("in a plain browser an unreachable download counts as installed", async ({ page }) => {
    const cues = await recordCues(page);
    await blockOutsideRequests(page);
    await page.addInitScript((doc) => {
      localStorage.setItem("korvelin-content-cache", JSON.stringify({ savedAt: Date.now(), data: doc }));
    }, catalog());
    await page.goto("/");
    await expect(page.getByTestId("update-overlay")).toHaveCount(0, { timeout: 20_000 });
    await page.getByRole("button", { name: "Войти в систему" }).click();
    await expect(card(page)).toHaveAttribute("data-status", "available");
    await cues.reset();
    await action(page).click();
    await expect(card(page)).toHaveAttribute("data-status", "installed");
    await expect(page.getByTestId("product-error")).toHaveCount(0);
    await expect.poll(cues.heard).toEqual(["success"]);
  });

  test("progress of another product is ignored", async ({ page }) => {
    const bridge = await openMain(page, { download_product: hang() });
    await action(page).click();
    await expect(action(page)).toHaveText("ЗАГРУЗКА...");
    await expect(page.getByTestId("product-badge")).toHaveText("УСТАНОВКА...");
    const fill = page.getByTestId("product-progress-fill");
    await bridge.emit("download-progress", { product_id: PRODUCT_ID, progress: 40, downloaded: 4, total: 10 });
    await expect(fill).toHaveAttribute("data-progress", "40");
    await bridge.emit("download-progress", { product_id: "launcher", progress: 90, downloaded: 9, total: 10 });
    await bridge.emit("download-progress", { product_id: "orbit", progress: 75, downloaded: 9, total: 10 });
    await page.waitForTimeout(100);
    await expect(fill).toHaveAttribute("data-progress", "40");
  });

  test("a running install belongs to its product: a card shown again renders it and starts nothing more", async ({ page }) => {
    // The download answers once the test lets it.
    const held = compute<"download_product">(
      () =>
        new Promise((resolve) => {
          const w = window as unknown as { __release?: boolean };
          const t = setInterval(
            () => w.__release && (clearInterval(t), resolve({ success: true, message: "Скачан: C:\\KORVELIN\\downloads\\nexus-setup.exe" })),
            50,
          );
        }),
    );
    const bridge = await openMain(page, { download_product: held, install_product: ok(), remove_desktop_shortcuts: ok() });
    await action(page).click();
    await bridge.waitForCall("download_product");
    await bridge.emit("download-progress", { product_id: PRODUCT_ID, progress: 40, downloaded: 4, total: 10 });
    await expect(page.getByTestId("product-progress-fill")).toHaveAttribute("data-progress", "40");

    const sidebar = page.locator("aside");
    await sidebar.getByText("Orbit Tasks").click();
    await expect(card(page)).toHaveCount(0);
    await sidebar.getByText("Nexus Guard").click();
    await expect(page.getByTestId("product-progress-fill")).toHaveAttribute("data-progress", "40");
    await expect(action(page)).toBeDisabled();
    await expect(action(page)).toHaveText("ЗАГРУЗКА...");
    await expect(page.getByTestId("product-badge")).toHaveText("УСТАНОВКА...");
    await action(page).click({ force: true });
    await bridge.emit("download-progress", { product_id: PRODUCT_ID, progress: 70, downloaded: 7, total: 10 });
    await expect(page.getByTestId("product-progress-fill")).toHaveAttribute("data-progress", "70");

    await page.evaluate(() => void ((window as unknown as { __release: boolean }).__release = true));
    await expect(page.getByTestId("product-badge")).toHaveText("АКТИВИРОВАНА");
    await expect(action(page)).toHaveText("ЗАПУСТИТЬ");
    await expect(page.getByTestId("sidebar-item-nexus-guard")).toHaveAttribute("data-status", "installed");
    expect(await bridge.calls("download_product")).toHaveLength(1);
    expect(await bridge.calls("install_product")).toHaveLength(1);
  });

  test("progress that arrives while the card is away is shown when it comes back", async ({ page }) => {
    const bridge = await openMain(page, { download_product: hang() });
    await action(page).click();
    await bridge.waitForCall("download_product");
    const sidebar = page.locator("aside");
    await sidebar.getByText("Orbit Tasks").click();
    await expect(card(page)).toHaveCount(0);
    await bridge.emit("download-progress", { product_id: PRODUCT_ID, progress: 63, downloaded: 63, total: 100 });
    await sidebar.getByText("Nexus Guard").click();
    await expect(page.getByTestId("product-progress-fill")).toHaveAttribute("data-progress", "63");
  });

  test("two products whose links end in one file name download it one after the other", async ({ page }) => {
    // Each product's download and installer answer once the test opens its gate.
    const gated = compute<"download_product" | "install_product">(
      (args) =>
        new Promise((resolve) => {
          const installing = "installerPath" in args;
          const gate = `__gate_${installing ? "install" : "download"}_${String(args.productId)}`;
          const answer = { success: true, message: installing ? "ok" : "Скачан: C:\\KORVELIN\\downloads\\setup.exe" };
          const t = setInterval(() => (window as unknown as Record<string, boolean>)[gate] && (clearInterval(t), resolve(answer)), 50);
        }),
    );
    const open = (gate: string) => page.evaluate((g) => void ((window as unknown as Record<string, boolean>)[g] = true), gate);
    const bridge = await openMain(
      page,
      { download_product: gated, install_product: gated, remove_desktop_shortcuts: ok() },
      catalog({
        products: [
          product({ downloadUrl: "https://k.example/nexus/setup.exe" }),
          product({ id: "orbit", name: "Orbit Tasks", icon: "tasks", downloadUrl: "https://k.example/orbit/setup.exe" }),
        ],
      }),
    );
    const downloads = async () => (await bridge.calls("download_product")).map((c) => c.args.productId);
    await action(page).click();
    await bridge.waitForCall("download_product");

    const sidebar = page.locator("aside");
    await sidebar.getByText("Orbit Tasks").click();
    await expect(card(page)).toHaveAttribute("data-status", "available");
    await action(page).click();
    await expect(action(page)).toHaveText("ОЖИДАНИЕ...");
    await expect(action(page)).toBeDisabled();
    await page.waitForTimeout(300);
    expect(await downloads()).toEqual([PRODUCT_ID]);

    // The file is still the first product's while its installer runs from it.
    await open(`__gate_download_${PRODUCT_ID}`);
    await bridge.waitForCall("install_product");
    await page.waitForTimeout(300);
    expect(await downloads()).toEqual([PRODUCT_ID]);
    await expect(action(page)).toHaveText("ОЖИДАНИЕ...");

    await open(`__gate_install_${PRODUCT_ID}`);
    await bridge.waitForCall("download_product", (c) => c.args.productId === "orbit");
    await expect(action(page)).toHaveText("ЗАГРУЗКА...");
    await open("__gate_download_orbit");
    await open("__gate_install_orbit");
    await expect(card(page)).toHaveAttribute("data-status", "installed");
    await expect(page.getByTestId("sidebar-item-nexus-guard")).toHaveAttribute("data-status", "installed");
    expect((await bridge.calls()).filter((c) => ["download_product", "install_product"].includes(c.cmd)).map((c) => `${c.cmd} ${String(c.args.productId)}`)).toEqual([
      `download_product ${PRODUCT_ID}`,
      `install_product ${PRODUCT_ID}`,
      "download_product orbit",
      "install_product orbit",
    ]);
  });

  test("a start-up check that answers after an install does not undo it", async ({ page }) => {
    // Every presence check asked at start answers "not installed" once the test lets it.
    const late = compute<"is_installed">(
      () =>
        new Promise((resolve) => {
          const w = window as unknown as { __answerChecks?: boolean; __checksAnswered?: number };
          const t = setInterval(() => {
            if (!w.__answerChecks) return;
            clearInterval(t);
            w.__checksAnswered = (w.__checksAnswered ?? 0) + 1;
            resolve(false);
          }, 50);
        }),
    );
    const bridge = await openMain(page, { is_installed: late, download_product: ok(DOWNLOADED), install_product: ok(), remove_desktop_shortcuts: ok() });
    const row = page.getByTestId("sidebar-item-nexus-guard");
    await action(page).click();
    await expect(card(page)).toHaveAttribute("data-status", "installed");
    await expect(row).toHaveAttribute("data-status", "installed");
    const asked = (await bridge.calls("is_installed")).length;
    // The pre-check and the card's own check.
    expect(asked).toBeGreaterThanOrEqual(2);

    await page.evaluate(() => void ((window as unknown as { __answerChecks: boolean }).__answerChecks = true));
    await expect.poll(() => page.evaluate(() => (window as unknown as { __checksAnswered?: number }).__checksAnswered)).toBe(asked);
    await page.waitForTimeout(200);
    await expect(row).toHaveAttribute("data-status", "installed");
    await expect(row.getByTestId("version-line")).toHaveText("v2.1.0");
    await expect(card(page)).toHaveAttribute("data-status", "installed");
  });

  test("an update uses the download link with the event update", async ({ page }) => {
    const bridge = await openMain(
      page,
      { is_installed: true, get_installed_version: "2.0.0.0", download_product: ok(DOWNLOADED), install_product: ok(), remove_desktop_shortcuts: ok() },
    );
    await expect(card(page)).toHaveAttribute("data-status", "update-available");
    await expect(info(page)).toHaveText("v2.1.0 · 124 MB · Доступно обновление: v2.1.0");
    await action(page).click();
    await expect(card(page)).toHaveAttribute("data-status", "installed");
    const dl = (await bridge.calls("download_product"))[0].args;
    expect(dl.event).toBe("update");
    expect(dl.url).toBe("https://k.example/download/nexus-setup.exe");
  });
});

test.describe("launching and removing", () => {
  const installed = { is_installed: true, get_installed_version: "2.1.0.0" };

  test("a refused launch shows its message and returns at once", async ({ page }) => {
    const bridge = await openMain(page, { ...installed, launch_product: refused("Папка продукта не найдена: C:\\KORVELIN\\nexus-guard") });
    await expect(action(page)).toHaveText("ЗАПУСТИТЬ");
    await action(page).click();
    await expect(page.getByTestId("product-error")).toHaveText("· Папка продукта не найдена: C:\\KORVELIN\\nexus-guard");
    await expect(action(page)).toHaveText("ЗАПУСТИТЬ");
    await expect(action(page)).toBeEnabled();
    const call = (await bridge.calls("launch_product"))[0];
    expect(call.args).toEqual({ productId: PRODUCT_ID, installDir: "C:\\KORVELIN\\nexus-guard", executable: null });
  });

  test("a started launch returns after 900 ms", async ({ page }) => {
    await openMain(page, { ...installed, launch_product: ok("Запущен") });
    // The launching state lasts 900 ms: record every state the card shows rather than poll for it,
    // so that a slow machine cannot miss it.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __cardStates: string[] }).__cardStates = seen;
      const note = () => {
        const badge = document.querySelector('[data-testid="product-badge"]')?.textContent ?? "";
        const button = document.querySelector<HTMLButtonElement>('[data-testid="product-action"]');
        const state = `${badge}|${button?.textContent ?? ""}|${button?.disabled ? "disabled" : "enabled"}`;
        if (seen[seen.length - 1] !== state) seen.push(state);
      };
      new MutationObserver(note).observe(document.body, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
      note();
    });
    await action(page).click();
    await expect(action(page)).toHaveText("ЗАПУСТИТЬ", { timeout: 10_000 });
    await expect(page.getByTestId("product-badge")).toHaveText("АКТИВИРОВАНА");
    const states = await page.evaluate(() => (window as unknown as { __cardStates: string[] }).__cardStates);
    const launching = states.indexOf("ЗАПУСК...|ЗАПУСК...|disabled");
    expect(launching).toBeGreaterThanOrEqual(0);
    expect(states.slice(launching + 1)).toContain("АКТИВИРОВАНА|ЗАПУСТИТЬ|enabled");
  });

  test("uninstall asks first, then removes", async ({ page }) => {
    const bridge = await openMain(page, { ...installed, uninstall_product: ok("Удалено") });
    const questions: string[] = [];
    page.once("dialog", (d) => {
      questions.push(d.message());
      void d.dismiss();
    });
    await page.getByTestId("product-uninstall").click();
    await expect.poll(() => questions.length).toBe(1);
    expect(questions[0]).toBe("Удалить «Nexus Guard» с компьютера?\nПапка установки и ярлыки будут удалены.");
    expect(await bridge.calls("uninstall_product")).toHaveLength(0);

    page.once("dialog", (d) => void d.accept());
    await page.getByTestId("product-uninstall").click();
    await expect(card(page)).toHaveAttribute("data-status", "available");
    await expect(action(page)).toHaveText("СКАЧАТЬ");
    await expect(page.getByTestId("product-uninstall")).toHaveCount(0);
    expect((await bridge.calls("uninstall_product"))[0].args).toEqual({ installDir: "C:\\KORVELIN\\nexus-guard", productName: "Nexus Guard" });
  });

  test("an answer of the wrong shape ends a launch and a removal with a failure", async ({ page }) => {
    await openMain(page, { ...installed, launch_product: malformed(null), uninstall_product: malformed({ success: "yes", message: "Удалено" }) });
    await action(page).click();
    await expect(page.getByTestId("product-error")).toHaveText("· Неверный ответ лаунчера");
    await expect(action(page)).toHaveText("ЗАПУСТИТЬ");
    await expect(action(page)).toBeEnabled();
    page.once("dialog", (d) => void d.accept());
    await page.getByTestId("product-uninstall").click();
    await expect(page.getByTestId("product-error")).toHaveText("· Неверный ответ лаунчера");
    await expect(card(page)).toHaveAttribute("data-status", "installed");
    await expect(page.getByTestId("product-uninstall")).toBeEnabled();
  });

  test("the trash button lights up under the pointer only while the card is idle", async ({ page }) => {
    // The removal answers once the test lets it.
    const held = compute<"uninstall_product">(
      () =>
        new Promise((resolve) => {
          const w = window as unknown as { __release?: boolean };
          const t = setInterval(() => w.__release && (clearInterval(t), resolve({ success: false, message: "Отказано" })), 50);
        }),
    );
    await openMain(page, { ...installed, uninstall_product: held });
    const trash = page.getByTestId("product-uninstall");
    const idle = await trash.evaluate((el) => getComputedStyle(el).color);
    await trash.hover();
    await expect(trash).not.toHaveCSS("color", idle);
    page.once("dialog", (d) => void d.accept());
    await trash.click();
    await expect(card(page)).toHaveAttribute("data-busy", "true");
    await expect(trash).toHaveCSS("color", idle);
    // Left while busy: no highlight comes back when the card is idle again.
    await page.mouse.move(5, 400);
    await page.evaluate(() => void ((window as unknown as { __release: boolean }).__release = true));
    await expect(page.getByTestId("product-error")).toHaveText("· Отказано");
    await expect(trash).toBeEnabled();
    await expect(trash).toHaveCSS("color", idle);
    await trash.hover();
    await expect(trash).not.toHaveCSS("color", idle);
  });

  test("an unreachable uninstall keeps the product and says so", async ({ page }) => {
    await openMain(page, { ...installed, uninstall_product: fail("нет") });
    page.once("dialog", (d) => void d.accept());
    await page.getByTestId("product-uninstall").click();
    await expect(page.getByTestId("product-error")).toHaveText("· Команда удаления недоступна");
    await expect(card(page)).toHaveAttribute("data-status", "installed");
  });
});

test("the busy action and trash buttons dim at once inside the card, and a failure cut by the ellipsis reads whole on hover", async ({ page }) => {
  // Each command answers once the test lets it.
  await openMain(page, {
    download_product: compute(
      () =>
        new Promise((resolve) => {
          const t = setInterval(() => (window as unknown as { __go?: string }).__go === "download" && (clearInterval(t), resolve({ success: true, message: "Скачан: C:\\KORVELIN\\downloads\\nexus-setup.exe" })), 50);
        }),
    ),
    install_product: ok("Установщик запущен"),
    launch_product: compute(
      () =>
        new Promise((resolve) => {
          const t = setInterval(
            () =>
              (window as unknown as { __go?: string }).__go === "launch" &&
              (clearInterval(t), resolve({ success: false, message: `Ошибка запуска: ${"очень-длинная-папка\\".repeat(12)}nexus.exe` })),
            50,
          );
        }),
    ),
    uninstall_product: compute(
      () =>
        new Promise((resolve) => {
          const t = setInterval(() => (window as unknown as { __go?: string }).__go === "remove" && (clearInterval(t), resolve({ success: false, message: "Отказано" })), 50);
        }),
    ),
  });
  // How the buttons look in the first frame of every busy spell (the trash shows on removal only).
  await page.evaluate(() => {
    const w = window as unknown as { __busy: unknown[] };
    w.__busy = [];
    let was = false;
    new MutationObserver(() => {
      const button = document.querySelector('[data-testid="product-action"]');
      const card = document.querySelector('[data-testid="product-card"]');
      const busy = card?.getAttribute("data-busy") === "true";
      if (busy && !was && button && card) {
        const b = button.getBoundingClientRect();
        const c = card.getBoundingClientRect();
        const inside = b.top >= c.top && b.bottom <= c.bottom && b.left >= c.left && b.right <= c.right;
        const trash = document.querySelector('[data-testid="product-uninstall"]');
        w.__busy.push({ label: button.textContent, opacity: getComputedStyle(button).opacity, inside, trash: trash && getComputedStyle(trash).opacity });
      }
      was = busy;
    }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  });
  const go = (step: string) => page.evaluate((s) => void ((window as unknown as { __go: string }).__go = s), step);

  await action(page).click();
  await expect(card(page)).toHaveAttribute("data-busy", "true");
  await go("download");
  await expect(card(page)).toHaveAttribute("data-status", "installed");
  await action(page).click();
  await expect(card(page)).toHaveAttribute("data-busy", "true");
  await go("launch");
  await expect(page.getByTestId("product-error")).toBeVisible();
  const message = `Ошибка запуска: ${"очень-длинная-папка\\".repeat(12)}nexus.exe`;
  expect(await info(page).evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
  await expect(info(page)).toHaveAttribute("title", message);
  page.once("dialog", (d) => void d.accept());
  await page.getByTestId("product-uninstall").click();
  await expect(card(page)).toHaveAttribute("data-busy", "true");
  await go("remove");
  await expect(page.getByTestId("product-error")).toHaveText("· Отказано");
  await expect(info(page)).toHaveAttribute("title", "Отказано");

  const spells = await page.evaluate(() => (window as unknown as { __busy: unknown[] }).__busy);
  expect(spells).toEqual(
    [
      ["ЗАГРУЗКА...", null],
      ["ЗАПУСК...", null],
      ["ЗАГРУЗКА...", "0.6"],
    ].map(([label, trash]) => ({ label, opacity: "0.6", inside: true, trash })),
  );
});

test("a product emptied outside the launcher returns to its catalog status on showing", async ({ page }) => {
  const bridge = await openMain(page, { is_installed: true, get_installed_version: "2.1.0.0" });
  await expect(card(page)).toHaveAttribute("data-status", "installed");
  await bridge.setAnswer("is_installed", false);
  const sidebar = page.locator("aside");
  await sidebar.getByText("Orbit Tasks").click();
  await expect(card(page)).toHaveCount(0);
  await sidebar.getByText("Nexus Guard").click();
  await expect(card(page)).toHaveAttribute("data-status", "available");
  await expect(action(page)).toHaveText("СКАЧАТЬ");
});
