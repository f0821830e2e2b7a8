// What the user sees when things go wrong against the vendor server: a failing installer, an
// archive that climbs out of its folder, a download cut midway, the server gone; each leaves
// the card ready for the next try and the launcher usable, with the catalog kept from the cache.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { CUT_TOTAL, HOSTILE_ENTRY, startBadFiles } from "./lib/bad-files.mjs";
import { makeSandbox } from "./lib/sandbox.mjs";
import { VendorServer, writeCatalog } from "./lib/vendor.mjs";
import { waitFor } from "./lib/webdriver.mjs";
import {
  click,
  enterLauncher,
  LOG_LINE,
  logLines,
  openEntry,
  testId,
  textOf,
  waitForCard,
  waitForText,
  withWindow,
} from "./lib/page.mjs";

const AVAILABLE = { status: "available", badge: "НЕ УСТАНОВЛЕНА", button: "СКАЧАТЬ", busy: false, trash: false };
const INSTALLED = { status: "installed", badge: "АКТИВИРОВАНА", button: "ЗАПУСТИТЬ", busy: false, trash: true };

const sidebarIds = (s) =>
  s.execute("return [...document.querySelectorAll('[data-testid^=\"sidebar-item-\"]')].map((e) => e.dataset.testid.slice(13));");

export const tests = [
  {
    name: "demo: failed installer, hostile archive, cut download and a stopped server leave the launcher usable",
    async fn(config) {
      const sandbox = makeSandbox("failures");
      let bad;
      let server;
      try {
        bad = await startBadFiles();
        // POSIX exit statuses keep 8 bits: an installer's 1603 reaches the launcher as 1603 % 256.
        const INSTALLER_EXIT = 1603;
        const catalogFile = writeCatalog(sandbox, (catalog) => {
          const product = (id) => catalog.products.find((p) => p.id === id);
          product("nexus-guard").downloadUrl = `${bad.origin}/exit-${INSTALLER_EXIT}/NexusGuardSetup.exe`;
          product("taskgrid").downloadUrl = `${bad.origin}/hostile/TaskGrid.zip`;
          product("mediadeck").downloadUrl = `${bad.origin}/cut/MediaDeck.exe`;
          // A fourth product that works, to show the launcher still does its job.
          catalog.products.push({ ...product("mediadeck"), id: "mediadeck-ok", name: "MEDIADECK LITE", installPath: "MediaDeckLite", downloadUrl: "https://korvelin.example/download/mediadeck/MediaDeck.exe" });
        });
        server = new VendorServer(config, sandbox, { catalog: catalogFile });
        const downloads = path.join(sandbox.installRoot, "downloads");
        await server.start();
        const catalog = await (await fetch(`${server.origin}/download/content.json`)).json();
        const served = [...catalog.products, ...catalog.services, ...catalog.solutions].map((e) => e.id);

        await withWindow(sandbox, config.e2eLauncher, async (s) => {
          await enterLauncher(s);
          await waitForText(s, testId("footer-net"), "СТАБИЛЬНА");

          const cases = [
            {
              id: "nexus-guard",
              error: `· Установщик завершился с кодом ${INSTALLER_EXIT % 256}: ${path.join(downloads, "NexusGuardSetup.exe")}`,
            },
            { id: "taskgrid", error: `· Подозрительный путь в архиве: ${HOSTILE_ENTRY}` },
            { id: "mediadeck", error: /^· Ошибка чтения ответа: .+/ },
          ];
          for (const c of cases) {
            await openEntry(s, c.id);
            await waitForCard(s, AVAILABLE);
            await click(s, testId("product-action"));
            const card = await waitFor(
              async () => {
                const st = await s.execute(`const card = document.querySelector('[data-testid="product-card"]');
                  return { busy: card.getAttribute('data-busy'), error: card.querySelector('[data-testid="product-error"]')?.textContent ?? null };`);
                return st.busy === "false" && st.error !== null && st.error;
              },
              { timeout: 60000, what: `${c.id}'s failure` },
            );
            if (typeof c.error === "string") assert.equal(card, c.error);
            else assert.match(card, c.error);
            // Back to the catalog status, ready for the next try.
            await waitForCard(s, AVAILABLE);
            assert.equal(await s.execute("return document.querySelector('[data-testid=\"product-action\"]').disabled"), false);
          }
          // Nothing escaped the install folder; what came before the bad entry stays, as documented.
          assert.ok(!fs.existsSync(path.join(sandbox.installRoot, "escaped.exe")));
          assert.ok(fs.existsSync(path.join(sandbox.installRoot, "TaskGrid", "readme.txt")));
          assert.ok(!fs.existsSync(path.join(sandbox.installRoot, "MediaDeck", "MediaDeck.exe")) ||
            fs.statSync(path.join(sandbox.installRoot, "MediaDeck", "MediaDeck.exe")).size < CUT_TOTAL);

          // The launcher still installs and launches what works.
          await openEntry(s, "mediadeck-ok");
          await waitForCard(s, AVAILABLE);
          await click(s, testId("product-action"));
          await waitForCard(s, INSTALLED, { timeout: 60000 });

          // The server goes away: the footer says so within a few probes; local work goes on.
          await server.stop();
          await waitForText(s, testId("footer-net"), "НЕТ СВЯЗИ", { timeout: 30000 });
          assert.equal(await textOf(s, testId("footer-ping")), "—мс");
          await click(s, testId("product-action"));
          await waitFor(async () => (await s.execute("return document.querySelector('[data-testid=\"product-card\"]').dataset.status")) === "launching", {
            what: "the launch",
          });
          await waitForCard(s, { ...INSTALLED, error: null });
        });

        // Downloads were tracked, the failed installs were not.
        const events = (await fs.promises.readFile(server.recordFile, "utf8"))
          .split("\n")
          .filter(Boolean)
          .map((l) => JSON.parse(l))
          .map((r) => Object.fromEntries(r.fields))
          .map((f) => `${f.productId}:${f.event}`);
        assert.deepEqual(events.sort(), ["mediadeck-ok:download", "nexus-guard:download", "taskgrid:download"].sort());
        const lines = logLines(sandbox);
        for (const line of lines) assert.match(line, LOG_LINE);
        const errors = lines.filter((l) => / ERROR /.test(l)).map((l) => LOG_LINE.exec(l)[2]);
        assert.ok(errors.some((m) => m.startsWith(`Установка не удалась: Установщик завершился с кодом ${INSTALLER_EXIT % 256}`)), errors.join("\n"));

        // A new start without the server: the catalog comes from the cache, and the update check
        // finds the running version there.
        await withWindow(sandbox, config.e2eLauncher, async (s) => {
          await enterLauncher(s);
          await waitFor(async () => (await sidebarIds(s)).join() === served.join(), { what: "the cached catalog in the sidebar" });
          await waitForText(s, testId("footer-net"), "НЕТ СВЯЗИ", { timeout: 30000 });
          // After the hour the cache no longer stands in: the pane says so, and the window still answers.
          await s.execute(`const key = 'korvelin-content-cache';
            const record = JSON.parse(localStorage.getItem(key));
            record.savedAt = Date.now() - 2 * 3600 * 1000;
            localStorage.setItem(key, JSON.stringify(record));
            location.reload();`);
          await s.waitForPage();
          await enterLauncher(s);
          await waitForText(s, testId("content-none"), /НЕ УДАЛОСЬ ЗАГРУЗИТЬ КОНТЕНТ/, { timeout: 40000 });
          assert.deepEqual(await sidebarIds(s), []);
        });
      } finally {
        await server?.stop();
        await bad?.stop();
        await sandbox.cleanup();
      }
    },
  },
];
