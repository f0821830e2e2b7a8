// Memory of the page's web process across sidebar switches: the demo launcher on the local vendor
// server, main screen, two product rows pressed in turn, PSS of the web process before, after and a
// while after the switches. One fresh session per variant and round; a variant is a theme and
// an optional style sheet injected before the switches (a development aid for finding what a
// switch leaves behind).
//
//   node bench/sidebar-memory.mjs --demo build-e2e/korvelin-launcher \
//     --vendor-server build/korvelin-vendor-server --origin <vendor origin> [--variants all|name;name]
//
// SWITCHES (default 80), GAP_MS between presses (default 1500, past the load bar and the dim),
// ROUNDS (default 1), REST_SECS after the last switch (default 20).
import fs from "node:fs";
import path from "node:path";
import { sleep, waitFor } from "../tests/e2e/lib/webdriver.mjs";
import { startDisplay } from "./display.mjs";
import { atRest, descendants, enterMain, pssKiB } from "./idle.mjs";

const argv = process.argv.slice(2);
const opt = (n) => (argv.includes(n) ? argv[argv.indexOf(n) + 1] : null);
const demo = path.resolve(opt("--demo"));
const server = { vendorServer: path.resolve(opt("--vendor-server")), e2eOrigin: opt("--origin") };
const SWITCHES = Number(process.env.SWITCHES ?? 80);
const GAP = Number(process.env.GAP_MS ?? 1500);
const ROUNDS = Number(process.env.ROUNDS ?? 1);
const REST = Number(process.env.REST_SECS ?? 20);

const still = (sel) => `${sel}, ${sel} *, ${sel} *::before, ${sel} *::after { animation: none !important; transition: none !important; }`;
const VARIANTS = {
  dark: ["dark", ""],
  minimal: ["minimal", ""],
  "dark, pane not dimmed": ["dark", '[data-testid="main-area"] { opacity: 1 !important; transition: none !important; animation: none !important; }'],
  "dark, no load bar": ["dark", '[data-testid="load-bar"] { display: none !important; }'],
  "dark, pane still": ["dark", still('[data-testid="main-area"]')],
  "dark, backdrop gone": ["dark", '[data-testid="backdrop"] { display: none !important; }'],
  "dark, news card still": ["dark", still('div:has(> [data-testid="news-detail"])')],
  "dark, news slider gone": ["dark", '[data-testid="news-card"] { display: none !important; }'],
  "dark, all still": ["dark", still("html")],
  "dark, pane gone": ["dark", '[data-testid="main-area"] { display: none !important; }'],
  "dark, backdrop and pane gone": ["dark", '[data-testid="backdrop"], [data-testid="main-area"] { display: none !important; }'],
  light: ["light", ""],
  "dark, sidebar still": ["dark", still('[data-testid="sidebar"]')],
  "dark, pane without shadows": ["dark", '[data-testid="main-area"] * { text-shadow: none !important; box-shadow: none !important; }'],
  "dark, pane without filters": ["dark", '[data-testid="main-area"] * { filter: none !important; backdrop-filter: none !important; }'],
  "dark, pane without background images": ["dark", '[data-testid="main-area"] * { background-image: none !important; }'],
  "dark, pane without images": ["dark", '[data-testid="main-area"] img { display: none !important; }'],
  "dark, news gone": ["dark", '[data-testid="news-detail"], [data-testid="news-card"] { display: none !important; }'],
  "dark, product card gone": ["dark", '[data-testid="product-card"] { display: none !important; }'],
  "dark, pane without svg": ["dark", '[data-testid="main-area"] svg { display: none !important; }'],
  "dark, pane without rounded corners": ["dark", '[data-testid="main-area"] * { border-radius: 0 !important; }'],
  "dark, pane without clipping": ["dark", '[data-testid="main-area"] * { overflow: visible !important; }'],
  "dark, news without any effect": ["dark", `${still('[data-testid="news-detail"]')} ${still('[data-testid="news-card"]')}
    div:has(> [data-testid="news-detail"]) *, [data-testid="news-card"] * { filter: none !important; box-shadow: none !important;
    text-shadow: none !important; background-image: none !important; opacity: 1 !important; }`],
  "dark, pane in the plain font": ["dark", '[data-testid="main-area"] * { font-family: var(--font-mono) !important; }'],
  "dark, news card gone": ["dark", '[data-testid="news-detail"] { display: none !important; }'],
};
const chosen = !opt("--variants") || opt("--variants") === "all" ? Object.keys(VARIANTS) : opt("--variants").split(";");

const webProcess = (pid) =>
  descendants(pid).find((p) => {
    try {
      return path.basename(fs.readFileSync(`/proc/${p}/cmdline`, "latin1").split("\0")[0]) === "WebKitWebProcess";
    } catch {
      return false;
    }
  });
const mb = (pid) => pssKiB([pid]) / 1024;

async function session(theme, css) {
  return atRest(
    demo,
    async (s, pid) => {
      await sleep(6000);
      await enterMain(s);
      await waitFor(() => s.execute(`return document.querySelectorAll('[data-testid^="sidebar-item-"]').length >= 2`), {
        what: "two sidebar rows",
        timeout: 20000,
      });
      for (let i = 0; i < 3 && (await s.execute("return document.documentElement.dataset.theme")) !== theme; i++) {
        await s.execute(`document.querySelector('[data-testid="theme-button"]').click(); return true;`);
        await sleep(500);
      }
      if (css) await s.execute(`const e = document.createElement('style'); e.textContent = ${JSON.stringify(css)}; document.head.appendChild(e); return true;`);
      const web = webProcess(pid);
      // Two warm-up switches, so that both rows' pictures are in before the first figure.
      const press = (i) =>
        s.execute(`const rows = [...document.querySelectorAll('[data-testid^="sidebar-item-"]')]; rows[${i} % 2].click(); return true;`);
      for (let i = 0; i < 2; i++) (await press(i), await sleep(GAP));
      await sleep(5000);
      const before = mb(web);
      const half = [];
      for (let i = 0; i < SWITCHES; i++) {
        await press(i);
        await sleep(GAP);
        if (i === SWITCHES / 2 - 1) half.push(mb(web));
      }
      await sleep(3000);
      const after = mb(web);
      await sleep(REST * 1000);
      return { before, half: half[0], after, rested: mb(web) };
    },
    { server },
  );
}

const xvfb = await startDisplay();
const rows = [];
try {
  for (let r = 0; r < ROUNDS; r++) {
    for (const name of chosen) {
      const [theme, css] = VARIANTS[name];
      const m = await session(theme, css);
      const per = (m.after - m.before) / SWITCHES;
      const line = `${name}: ${m.before.toFixed(0)} -> ${m.half.toFixed(0)} -> ${m.after.toFixed(0)} MB over ${SWITCHES} switches ` +
        `(${per.toFixed(2)} MB a switch), ${m.rested.toFixed(0)} MB ${REST} s later`;
      console.error(line);
      rows.push({ name, per, ...m });
    }
  }
} finally {
  xvfb.p.kill();
}
for (const name of chosen) {
  const mine = rows.filter((r) => r.name === name);
  console.log(`sidebar memory, ${name}: ${mine.map((r) => r.per.toFixed(2)).join(" / ")} MB a switch of the web process ` +
    `(${mine.map((r) => `${r.before.toFixed(0)} -> ${r.after.toFixed(0)}`).join(", ")} MB over ${SWITCHES})`);
}
