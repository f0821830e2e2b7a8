// Serves a built page on 127.0.0.1 the way the launcher's host does: exact
// path, then ".html", then "/index.html", and the page for anything else.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, resolve, sep } from "node:path";

const root = resolve(process.env.PAGE_DIR ?? "../dist");
const port = Number(process.env.PAGE_PORT ?? 4173);

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ico": "image/x-icon",
};

async function isFile(p) {
  try {
    return (await stat(p)).isFile();
  } catch {
    return false;
  }
}

async function locate(pathname) {
  let p = decodeURIComponent(pathname).replace(/^\//, "");
  if (p === "") p = "index.html";
  for (const candidate of [p, `${p}.html`, `${p}/index.html`]) {
    const full = resolve(join(root, candidate));
    if (full !== root && !full.startsWith(root + sep)) continue;
    if (await isFile(full)) return full;
  }
  return join(root, "index.html");
}

createServer(async (req, res) => {
  try {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const file = await locate(url.pathname);
    const body = await readFile(file);
    res.writeHead(200, {
      "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
      "Cache-Control": "no-store",
    });
    res.end(req.method === "HEAD" ? undefined : body);
  } catch (err) {
    res.writeHead(500, { "Content-Type": "text/plain" });
    res.end(String(err));
  }
}).listen(port, "127.0.0.1", () => {
  console.log(`page from ${root} on http://127.0.0.1:${port}/`);
});
