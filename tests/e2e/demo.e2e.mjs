// The whole launcher against the local vendor server, as a user goes through it: update
// check, intro, catalog, every product kind installed, launched and removed from its card,
// the footer, a support report; and what the server, the disk and the log saw of it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { makeSandbox } from "./lib/sandbox.mjs";
import { VendorServer } from "./lib/vendor.mjs";
import { waitFor } from "./lib/webdriver.mjs";
import {
  answerPrompt,
  attrOf,
  click,
  enterLauncher,
  LOG_LINE,
  logLines,
  openEntry,
  recordEvents,
  testId,
  textOf,
  type,
  waitForCard,
  waitForText,
  waitGone,
  watchCard,
  withWindow,
} from "./lib/page.mjs";

const AVAILABLE = { status: "available", badge: "НЕ УСТАНОВЛЕНА", button: "СКАЧАТЬ", busy: false, trash: false };
const INSTALLED = { status: "installed", badge: "АКТИВИРОВАНА", button: "ЗАПУСТИТЬ", busy: false, trash: true };

// One row per kind of product in the demo catalog.
const KINDS = [
  { id: "nexus-guard", name: "NEXUS GUARD", kind: "installer", folder: "NexusGuard", files: ["NexusGuard.exe"], download: "NexusGuardSetup.exe" },
  { id: "taskgrid", name: "TASKGRID", kind: "archive", folder: "TaskGrid", files: ["TaskGrid.exe", "readme.txt"], download: "TaskGrid.zip" },
  { id: "mediadeck", name: "MEDIADECK", kind: "portable", folder: "MediaDeck", files: ["MediaDeck.exe"] },
];

const isExecutable = (file) => (fs.statSync(file).mode & 0o111) !== 0;

async function installFromCard(s, sandbox, product, progressEvents) {
  const dir = path.join(sandbox.installRoot, product.folder);
  await waitForCard(s, AVAILABLE);
  await progressEvents.clear();
  const watch = await watchCard(s);
  await click(s, testId("product-action"));
  await waitForCard(s, INSTALLED, { timeout: 90000 });
  const seen = await watch.states();
  await watch.stop();
  const busy = seen.filter((st) => st.status === "updating");
  assert.ok(busy.length > 0, `${product.id}: no busy state was seen: ${JSON.stringify(seen)}`);
  for (const st of busy) {
    assert.equal(st.badge, "УСТАНОВКА...", product.id);
    assert.equal(st.button, "ЗАГРУЗКА...", product.id);
  }
  // The download reports its progress up to the whole file, and the bar shows those figures.
  const events = (await progressEvents.events()).filter((e) => e.product_id === product.id);
  assert.ok(events.length > 0, `${product.id}: no progress events`);
  const saved = path.join(product.download ? path.join(sandbox.installRoot, "downloads") : dir, product.download ?? product.files[0]);
  const last = events[events.length - 1];
  assert.deepEqual([last.progress, last.downloaded, last.total], [100, fs.statSync(saved).size, fs.statSync(saved).size]);
  for (let i = 1; i < events.length; i++) assert.ok(events[i].downloaded >= events[i - 1].downloaded, "progress only grows");
  const bar = busy.map((st) => st.progress);
  assert.equal(bar[0], 0, `${product.id}: ${JSON.stringify(bar)}`);
  for (const p of bar) assert.ok(p === 0 || events.some((e) => e.progress === p), `${product.id}: bar at ${p}`);
  // The installer keeps the card busy long enough for the full bar to show; a small archive or
  // program may finish in the same frame as its last event.
  if (product.kind === "installer") assert.equal(Math.max(...bar), 100, `${product.id}: the bar never filled: ${JSON.stringify(bar)}`);
  for (const file of product.files) assert.ok(fs.existsSync(path.join(dir, file)), `${product.id}: ${file} in ${dir}`);
  assert.ok(isExecutable(path.join(dir, product.files[0])), `${product.id}: the program is executable`);
  assert.equal(await attrOf(s, testId(`sidebar-item-${product.id}`), "data-status"), "installed");
  assert.equal(await textOf(s, `${testId(`sidebar-item-${product.id}`)} ${testId("version-line")}`), `v${product.version}`);
}

async function launchFromCard(s, product) {
  const watch = await watchCard(s);
  await click(s, testId("product-action"));
  await waitFor(async () => (await watch.states()).some((st) => st.status === "launching"), { what: `${product.id} launching` });
  await waitForCard(s, INSTALLED);
  const launching = (await watch.states()).filter((st) => st.status === "launching");
  await watch.stop();
  for (const st of launching) {
    assert.equal(st.badge, "ЗАПУСК...");
    assert.equal(st.button, "ЗАПУСК...");
  }
}

async function uninstallFromCard(s, sandbox, product, { cancelFirst = false } = {}) {
  const dir = path.join(sandbox.installRoot, product.folder);
  const question = `Удалить «${product.name}» с компьютера?\nПапка установки и ярлыки будут удалены.`;
  if (cancelFirst) {
    await click(s, testId("product-uninstall"));
    assert.equal(await answerPrompt(s, { accept: false }), question);
    await waitForCard(s, INSTALLED);
    assert.ok(fs.existsSync(dir), "a dismissed question removes nothing");
  }
  await click(s, testId("product-uninstall"));
  assert.equal(await answerPrompt(s, { accept: true }), question);
  await waitForCard(s, AVAILABLE, { timeout: 30000 });
  assert.ok(!fs.existsSync(dir), `${product.id}: ${dir} is gone`);
  assert.equal(await attrOf(s, testId(`sidebar-item-${product.id}`), "data-status"), "available");
}

async function sendSupportReport(s) {
  await click(s, testId("support-button"));
  await click(s, testId("support-feedback"));
  await waitForText(s, `${testId("feedback-dialog")} .font-display`, "Обращение в техподдержку");
  await type(s, testId("feedback-name"), "Ирина");
  await type(s, testId("feedback-contact"), "irina@example.org");
  await type(s, testId("feedback-text"), "Не запускается MEDIADECK & после обновления = 100%");
  await click(s, testId("feedback-send"));
  await waitGone(s, testId("feedback-dialog"));
}

export const tests = [
  {
    name: "demo: each product kind installs, launches and uninstalls from its card against the vendor server",
    async fn(config) {
      const sandbox = makeSandbox("demo");
      const server = new VendorServer(config, sandbox);
      try {
        await server.start();
        const catalog = await (await fetch(`${server.origin}/download/content.json`)).json();
        for (const k of KINDS) k.version = catalog.products.find((p) => p.id === k.id).version;
        // An earlier download left in the downloads folder, for the footer's cache figure.
        fs.mkdirSync(path.join(sandbox.installRoot, "downloads"), { recursive: true });
        fs.writeFileSync(path.join(sandbox.installRoot, "downloads", "earlier.bin"), Buffer.alloc(3 * 1024 * 1024 + 4096));

        await withWindow(sandbox, config.e2eLauncher, async (s) => {
          // The catalog announces the running version: the overlay closes by itself, the intro waits.
          assert.equal(catalog.launcher.version, "1.0.7");
          await waitGone(s, testId("update-overlay"), { timeout: 40000 });
          assert.equal((await textOf(s, `${testId("intro-screen")} button`)).trim(), "Войти в систему");
          assert.equal(await attrOf(s, testId("frame"), "data-screen"), "login");
          await enterLauncher(s);

          // The sidebar lists what the server serves, in its order.
          const served = [...catalog.products, ...catalog.services, ...catalog.solutions].map((e) => e.id);
          await waitFor(
            async () => {
              const ids = await s.execute(
                "return [...document.querySelectorAll('[data-testid^=\"sidebar-item-\"]')].map((e) => e.dataset.testid.slice(13));",
              );
              return JSON.stringify(ids) === JSON.stringify(served);
            },
            { what: "the served catalog in the sidebar" },
          );

          // The footer measures the server and the downloads folder.
          await waitForText(s, testId("footer-net"), "СТАБИЛЬНА");
          assert.match(await waitForText(s, testId("footer-ping"), /^\d+мс$/), /^\d+мс$/);
          await waitForText(s, testId("footer-cache"), "3МБ", { timeout: 30000 });

          const progressEvents = await recordEvents(s, "download-progress");
          for (const product of KINDS) {
            await openEntry(s, product.id);
            await installFromCard(s, sandbox, product, progressEvents);
            await launchFromCard(s, product);
            await uninstallFromCard(s, sandbox, product, { cancelFirst: product.id === "nexus-guard" });
          }
          // The installer and the archive stay in the downloads folder.
          for (const k of KINDS.filter((k) => k.download))
            assert.ok(fs.existsSync(path.join(sandbox.installRoot, "downloads", k.download)), k.download);

          await sendSupportReport(s);
        });

        // The installer ran quietly with the catalog's arguments and placed the product from its own folder.
        assert.deepEqual(server.installerRuns(), ["NEXUS GUARD: /S"]);
        assert.ok(!fs.existsSync(path.join(sandbox.installRoot, "Programs", "NEXUS GUARD", "NexusGuard.exe")));

        // What the server recorded: tracking of every step, then the report.
        await waitFor(async () => (await server.records()).some((r) => r.action === "feedback"), { what: "the report" });
        const records = await server.records();
        const tracked = records.filter((r) => r.action === "track");
        assert.deepEqual(
          tracked.map((r) => `${r.fields.productId}:${r.fields.event}`).sort(),
          [
            "nexus-guard:download",
            "nexus-guard:install",
            "nexus-guard:launch",
            "taskgrid:download",
            "taskgrid:launch",
            "mediadeck:download",
            "mediadeck:launch",
          ].sort(),
        );
        for (const r of tracked) {
          assert.equal(r.contentType, "application/x-www-form-urlencoded");
          assert.deepEqual(r.list.map(([name]) => name), ["action", "productId", "event"]);
        }
        const reports = records.filter((r) => r.action === "feedback");
        assert.equal(reports.length, 1);
        const report = reports[0].fields;
        assert.equal(report.kind, "report");
        assert.equal(report.version, "1.0.7");
        assert.equal(report.message, "Не запускается MEDIADECK & после обновления = 100%");
        assert.equal(report.name, "Ирина");
        assert.equal(report.contact, "irina@example.org");
        assert.equal(report.subject, "launcher");
        // Diagnostics carry the log's last lines, so the steps above are in them.
        assert.match(report.diagnostics, /Установка завершена/);

        // The log: every line in its format, one line for each step.
        const lines = logLines(sandbox);
        for (const line of lines) assert.match(line, LOG_LINE);
        const messages = lines.map((l) => LOG_LINE.exec(l)[2]);
        const has = (re, what) => assert.ok(messages.some((m) => re.test(m)), `log: ${what}\n${messages.join("\n")}`);
        has(/^=== КОРВЕЛИН VOLT-DECK лаунчер запущен \(v3\.0\.0\) ===$/, "the start");
        for (const k of KINDS) {
          has(new RegExp(`^Скачивание: product=${k.id}, url=${server.origin}/`), `${k.id} download`);
          has(new RegExp(`^Скачивание завершено: .*${k.download ?? k.files[0]} \\(\\d+ байт\\)$`), `${k.id} download done`);
          has(new RegExp(`^Запуск: ${sandbox.installRoot}/${k.folder}/${k.files[0]} \\(product=${k.id}\\)$`), `${k.id} launch`);
          has(new RegExp(`^Удаление продукта: dir=${sandbox.installRoot}/${k.folder}, name=${k.name}$`), `${k.id} uninstall`);
        }
        has(/^Установка: .*NexusGuardSetup\.exe \(product=nexus-guard, тихая=true, args=\["\/S"\]\)$/, "the installer's start");
        has(/^Установка завершена: .*NexusGuardSetup\.exe$/, "the installer's end");
        has(/^Обращение отправлено \(kind=report, subject=launcher\)$/, "the report");
        assert.equal(messages.filter((m) => /^Удаление завершено: /.test(m)).length, 3);
        assert.ok(!lines.some((l) => / ERROR /.test(l)), `no errors in the log:\n${lines.join("\n")}`);
      } finally {
        await server.stop();
        await sandbox.cleanup();
      }
    },
  },
  {
    name: "demo: the update overlay installs the newer launcher that the vendor server announces",
    async fn(config) {
      const sandbox = makeSandbox("update");
      const server = new VendorServer(config, sandbox, { launcherVersion: "9.9.9" });
      try {
        await server.start();
        const catalog = await (await fetch(`${server.origin}/download/content.json`)).json();
        assert.equal(catalog.launcher.version, "9.9.9");
        await withWindow(sandbox, config.e2eLauncher, async (s) => {
          await s.execute(`window.__overlay = [];
            const seen = () => {
              const o = document.querySelector('[data-testid="update-overlay"]');
              if (!o) return;
              const entry = o.getAttribute('data-phase') + '|' + o.querySelector('[data-testid="update-title"]').textContent +
                '|' + o.querySelector('[data-testid="update-text"]').textContent;
              if (window.__overlay[window.__overlay.length - 1] !== entry) window.__overlay.push(entry);
            };
            new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
            seen();`);
          await waitFor(async () => (await s.execute("return window.__overlay.join(',')")).includes("downloading"), {
            timeout: 40000,
            what: "the update download",
          });
          await waitGone(s, testId("update-overlay"), { timeout: 60000 });
          const phases = (await s.execute("return window.__overlay;")).map((e) => e.split("|"));
          for (const [, , text] of phases.filter(([p]) => p === "downloading"))
            assert.match(text, /^Обновление до версии 9\.9\.9\. Скачиваем\.\.\. \d+%$/);
          const titles = { checking: "ПРОВЕРКА ОБНОВЛЕНИЙ", downloading: "ОБНОВЛЕНИЕ ЛАУНЧЕРА", installing: "УСТАНОВКА ОБНОВЛЕНИЯ", done: "ГОТОВО" };
          for (const [phase, title] of phases) assert.equal(title, titles[phase], `${phase} is not a phase of a good update`);
          const order = phases.map(([p]) => Object.keys(titles).indexOf(p));
          assert.deepEqual(order, [...order].sort(), `phases out of order: ${JSON.stringify(phases)}`);
          assert.equal(phases[phases.length - 1][0], "done");
          // The intro follows, ready to enter.
          assert.equal((await textOf(s, `${testId("intro-screen")} button`)).trim(), "Войти в систему");
        });
        // The installer came from the server and ran quietly with the update's arguments.
        assert.ok(fs.existsSync(path.join(sandbox.installRoot, "downloads", "KorvelinLauncherSetup.exe")));
        await waitFor(() => server.installerRuns().length > 0, { what: "the installer's run" });
        assert.deepEqual(server.installerRuns(), ["KORVELIN Launcher: /S /R /UPDATE"]);
        await waitFor(() => fs.existsSync(path.join(sandbox.dirs.XDG_DATA_HOME, "Programs", "KORVELIN Launcher", "KorvelinLauncher.exe")), {
          what: "the installed launcher",
        });
        // The launcher's own download and install are not tracked as a product's.
        assert.deepEqual(await server.trackEvents(), []);
        const messages = logLines(sandbox).map((l) => LOG_LINE.exec(l)?.[2]);
        assert.ok(messages.some((m) => /^Скачивание: product=launcher, url=.*\/KorvelinLauncherSetup\.exe/.test(m)), messages.join("\n"));
        assert.ok(messages.some((m) => /^Установка: .*KorvelinLauncherSetup\.exe \(product=\?, тихая=false, args=\["\/S", "\/R", "\/UPDATE"\]\)$/.test(m)), messages.join("\n"));
      } finally {
        await server.stop();
        await sandbox.cleanup();
      }
    },
  },
];
