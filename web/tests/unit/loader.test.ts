// @vitest-environment node
// The loader against real HTTP servers on 127.0.0.1.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CACHE_KEY,
  CACHE_TTL,
  listsOf,
  loadContentFrom,
  newsOf,
  readCache,
  updateOf,
  writeCache,
} from "../../src/catalog/loader";
import { EXTRA_DEPTH, EXTRA_VALUES, normaliseCatalog } from "../../src/catalog/normalise";
import type { ContentCatalog } from "../../src/catalog/types";
import type { FetchResult } from "../../src/shell/commands";
import { answering } from "./shellStandIn";

class MemoryStorage {
  items = new Map<string, string>();
  refuse = false;
  getItem(k: string) {
    return this.items.has(k) ? this.items.get(k)! : null;
  }
  setItem(k: string, v: string) {
    if (this.refuse) throw new Error("QuotaExceededError");
    this.items.set(k, v);
  }
  removeItem(k: string) {
    this.items.delete(k);
  }
}

const storage = new MemoryStorage();
const win = globalThis as unknown as { window: unknown; korvelinShell?: unknown };

const catalog = (tag: string): ContentCatalog => ({
  version: 1,
  launcher: { version: "1.0.7", downloadUrl: "", changelog: "" },
  products: [],
  services: [],
  news: { tag: [] },
  banners: [],
  ...{ tag },
});

type Handler = (req: IncomingMessage, res: ServerResponse) => void;
let handler: Handler = (_q, r) => r.end();
let server: Server;
let base = "";
const requests: string[] = [];

beforeAll(async () => {
  server = createServer((req, res) => {
    requests.push(req.url ?? "");
    handler(req, res);
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/download/content.json`;
});
afterAll(() => new Promise<void>((r) => server.close(() => r())));

beforeEach(() => {
  storage.items.clear();
  storage.refuse = false;
  requests.length = 0;
  win.window = { localStorage: storage };
});
afterEach(() => {
  vi.useRealTimers();
  server.closeAllConnections();
});

const fresh = (ageMs: number, data: ContentCatalog) =>
  storage.items.set(CACHE_KEY, JSON.stringify({ savedAt: Date.now() - ageMs, data }));

describe("cache record", () => {
  it("is fresh at exactly one hour and stale a millisecond later", () => {
    const now = 10_000_000;
    storage.items.set(CACHE_KEY, JSON.stringify({ savedAt: now - CACHE_TTL, data: catalog("x") }));
    expect(readCache(now)?.data).toEqual(catalog("x"));
    expect(readCache(now + 1)).toBeNull();
  });

  it.each([["not json {"], [""], ["null"]])("an unreadable record %j is none", (text) => {
    storage.items.set(CACHE_KEY, text);
    expect(readCache()).toBeNull();
  });

  const now = 1_700_000_000_000;
  const doc = JSON.stringify(catalog("x"));
  it.each([
    ["undated", `{"data":${doc}}`],
    ["dated ten years ahead", `{"savedAt":${now + 10 * 365 * 86_400_000},"data":${doc}}`],
    ["dated a millisecond ahead", `{"savedAt":${now + 1},"data":${doc}}`],
    ["dated at an infinite time", `{"savedAt":1e400,"data":${doc}}`],
    ["dated by a text", `{"savedAt":"${now}","data":${doc}}`],
    ["holding a list", `{"savedAt":${now},"data":[${doc}]}`],
    ["holding a text", `{"savedAt":${now},"data":"catalog"}`],
    ["holding null", `{"savedAt":${now},"data":null}`],
  ])("a record %s is none", (_name, text) => {
    storage.items.set(CACHE_KEY, text);
    expect(readCache(now)).toBeNull();
  });

  it("a refused write is ignored", () => {
    storage.refuse = true;
    expect(() => writeCache(catalog("x"))).not.toThrow();
  });
});

describe("loading in a plain browser", () => {
  it("takes the served catalog, stamps the address and writes the cache", async () => {
    handler = (_q, res) => res.end(JSON.stringify(catalog("net")));
    fresh(1000, catalog("old"));
    expect(await loadContentFrom(base)).toEqual(catalog("net"));
    expect(requests[0]).toMatch(/^\/download\/content\.json\?t=\d+$/);
    expect(JSON.parse(storage.items.get(CACHE_KEY)!).data).toEqual(catalog("net"));
  });

  it.each([
    ["a body that is not JSON", (_q: IncomingMessage, res: ServerResponse) => res.end("<html>")],
    ["a bad status", (_q: IncomingMessage, res: ServerResponse) => ((res.statusCode = 503), res.end(JSON.stringify(catalog("err"))))],
  ])("%s falls back to a fresh cache, and to none without one", async (_name, h) => {
    handler = h;
    fresh(CACHE_TTL - 5_000, catalog("cached"));
    expect(await loadContentFrom(base)).toEqual(catalog("cached"));
    storage.items.clear();
    expect(await loadContentFrom(base)).toBeNull();
  });

  it("a stale cache is not used", async () => {
    handler = (_q, res) => res.end("nope");
    fresh(CACHE_TTL + 1, catalog("stale"));
    expect(await loadContentFrom(base)).toBeNull();
  });

  it("aborts a server that does not answer within 4 s and uses the cache", async () => {
    handler = () => {};
    fresh(1000, catalog("cached"));
    // Without the abort this would wait for the test's own limit.
    expect(await loadContentFrom(base)).toEqual(catalog("cached"));
  }, 15_000);

  it("reads a slow body to the end once the headers came in time", async () => {
    const body = JSON.stringify(catalog("slow"));
    handler = (_q, res) => {
      setTimeout(() => {
        res.writeHead(200, { "Content-Type": "application/json" });
        res.write(body.slice(0, 10));
        setTimeout(() => res.end(body.slice(10)), 1_500);
      }, 3_000);
    };
    expect(await loadContentFrom(base)).toEqual(catalog("slow"));
  }, 15_000);
});

describe("loading inside the launcher", () => {
  afterEach(() => {
    delete win.korvelinShell;
    win.window = { localStorage: storage };
  });

  function shell(fetchUrl: (args: { url: string }) => Promise<FetchResult>) {
    const calls: string[] = [];
    const answer = answering({ fetch_url: fetchUrl });
    const bridge = {
      invoke: (cmd: string, args: Record<string, unknown>) => {
        calls.push(`${cmd} ${String(args.url)}`);
        return answer(cmd, args);
      },
      registerCallback: () => 1,
      unregisterCallback: () => {},
      platform: { installRoot: "/r", separator: "/" },
    };
    win.window = { localStorage: storage, korvelinShell: bridge };
    return calls;
  }

  it("takes the native answer without a browser request and keeps it for the offline hour", async () => {
    handler = (_q, res) => res.end(JSON.stringify(catalog("browser")));
    fresh(1000, catalog("old"));
    const calls = shell(async () => ({ success: true, data: JSON.stringify(catalog("native")), status: 200 }));
    expect(await loadContentFrom(base)).toEqual(catalog("native"));
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatch(/^fetch_url http:\/\/127\.0\.0\.1:\d+\/download\/content\.json\?t=\d+$/);
    expect(requests).toHaveLength(0);
    expect(readCache()?.data).toEqual(catalog("native"));
  });

  it.each([
    ["a failed fetch", async () => ({ success: false, data: "Ошибка", status: 0 })],
    ["a body that is not JSON", async () => ({ success: true, data: "<html>", status: 200 })],
    ["a rejected call", async () => Promise.reject(new Error("нет"))],
    ["a parsed null", async () => ({ success: true, data: "null", status: 200 })],
  ])("%s goes on to the browser attempt with a new stamp", async (_name, answer) => {
    handler = (_q, res) => res.end(JSON.stringify(catalog("browser")));
    const calls = shell(answer);
    // Both attempts within one millisecond of the page clock still carry different stamps.
    vi.useFakeTimers({ toFake: ["Date"], now: 1_700_000_000_000 });
    expect(await loadContentFrom(base)).toEqual(catalog("browser"));
    expect(calls).toHaveLength(1);
    expect(requests).toHaveLength(1);
    const stamp = (address: string) => new URL(address, "http://x").searchParams.get("t");
    expect(stamp(calls[0].split(" ")[1])).toBe("1700000000000");
    expect(stamp(requests[0])).not.toBe(stamp(calls[0].split(" ")[1]));
  });
});

describe("only a catalog replaces the cache", () => {
  afterEach(() => {
    delete win.korvelinShell;
    win.window = { localStorage: storage };
  });

  // Both attempts give the same JSON that is not an object: both fail, and the fresh cache stands.
  it.each([["null"], ["[]"], ["[{\"products\":[]}]"], ["42"], ["\"catalog\""], ["true"]])("a body %s", async (body) => {
    vi.useFakeTimers({ toFake: ["Date"], now: 1_700_000_000_000 });
    const saved = JSON.stringify({ savedAt: Date.now() - 60_000, data: catalog("cached") });
    storage.items.set(CACHE_KEY, saved);
    handler = (_q, res) => res.end(body);
    const native: string[] = [];
    const fetched = answering({ fetch_url: async () => ({ success: true, data: body, status: 200 }) });
    win.window = {
      localStorage: storage,
      korvelinShell: {
        invoke: (cmd: string, args?: Record<string, unknown>) => (native.push(cmd), fetched(cmd, args)),
        registerCallback: () => 1,
        unregisterCallback: () => {},
        platform: { installRoot: "/r", separator: "/" },
      },
    };
    expect(await loadContentFrom(base)).toEqual(catalog("cached"));
    expect(native).toEqual(["fetch_url"]);
    expect(requests).toHaveLength(1);
    expect(storage.items.get(CACHE_KEY)).toBe(saved);
  });
});

describe("a catalog nested deeper than the engine writes back as text", () => {
  // Parsed without trouble, but JSON.stringify of it overflows the stack.
  const deep = (levels: number) => `${"[".repeat(levels)}${"]".repeat(levels)}`;
  const body = `{"version":1,"news":{"p":[]},"products":[{"id":"p","name":"P","category":"product","status":"available","x":${deep(200_000)}}]}`;

  it("loads, keeps what the page reads, and leaves the cache as it was", async () => {
    handler = (_q, res) => res.end(body);
    fresh(1000, catalog("old"));
    const saved = storage.items.get(CACHE_KEY);
    const c = await loadContentFrom(base);
    expect(c?.products?.map((e) => [e.id, e.name])).toEqual([["p", "P"]]);
    expect(c?.products?.[0]).not.toHaveProperty("x");
    expect(storage.items.get(CACHE_KEY)).toBe(saved);
    expect(() => JSON.stringify(c)).not.toThrow();
  });
});

describe("the fields the page does not read", () => {
  const nested = (levels: number): unknown => (levels === 0 ? 1 : [nested(levels - 1)]);
  const entry = (extra: Record<string, unknown>) =>
    normaliseCatalog({ version: 1, news: {}, products: [{ id: "p", ...extra }] }).products![0] as unknown as Record<string, unknown>;

  it.each<[string, Record<string, unknown>, string[]]>([
    ["plain values", { tag: "t", rank: 3, flags: [true, null] }, ["flags", "rank", "tag"]],
    [`nested ${EXTRA_DEPTH} levels`, { x: nested(EXTRA_DEPTH) }, ["x"]],
    [`nested ${EXTRA_DEPTH + 1} levels`, { x: nested(EXTRA_DEPTH + 1) }, []],
    [`${EXTRA_VALUES - 1} values in a list`, { x: new Array(EXTRA_VALUES - 1).fill(0) }, ["x"]],
    ["more values in all than one record keeps", { a: new Array(600).fill(0), b: new Array(600).fill(0) }, ["a"]],
  ])("%s", (_name, extra, kept) => {
    const e = entry(extra);
    expect(Object.keys(e).filter((k) => k in extra).sort()).toEqual(kept);
    for (const k of kept) expect(e[k]).toEqual(extra[k]);
  });

  it("keeps a \"__proto__\" member a member", () => {
    const raw = JSON.parse('{"version":1,"news":{},"meta":{"__proto__":{"polluted":true}}}') as Record<string, unknown>;
    const meta = (normaliseCatalog(raw) as unknown as Record<string, unknown>).meta as Record<string, unknown>;
    expect(Object.getPrototypeOf(meta)).toBe(Object.prototype);
    expect(Object.hasOwn(meta, "__proto__")).toBe(true);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe("readers", () => {
  it("lists: a missing solutions list is empty, the others are passed on as they are", () => {
    const doc = { version: 1, news: {}, products: [{ id: "p" }] } as unknown as ContentCatalog;
    expect(listsOf(doc)).toEqual({ products: [{ id: "p" }], services: undefined, solutions: [], banners: undefined });
    expect(listsOf(null)).toEqual({ products: [], services: [], solutions: [], banners: [] });
  });

  it("news: the entry's list, or empty for an unknown key, a falsy value or no catalog", () => {
    const doc = { version: 1, news: { a: [{ id: "n" }], b: null } } as unknown as ContentCatalog;
    expect(newsOf(doc, "a")).toEqual([{ id: "n" }]);
    expect(newsOf(doc, "b")).toEqual([]);
    expect(newsOf(doc, "zzz")).toEqual([]);
    expect(newsOf(null, "a")).toEqual([]);
  });

  it.each([
    ["1.0.7", false],
    ["1.0.8", true],
    ["1.0.3", true],
    ["", false],
    [undefined, false],
  ])("update check: catalog version %j against 1.0.7 is %s", (version, expected) => {
    const doc = { version: 1, news: {}, launcher: { version, downloadUrl: "u", changelog: "c" } } as unknown as ContentCatalog;
    expect(updateOf(doc, "1.0.7").updateAvailable).toBe(expected);
  });

  it("update check: no catalog is no update; a catalog without the launcher record rejects", () => {
    expect(updateOf(null, "1.0.7")).toEqual({ updateAvailable: false, version: "", downloadUrl: "", changelog: "" });
    expect(() => updateOf({ version: 1, news: {} }, "1.0.7")).toThrow();
  });
});

describe("the catalog as the components meet it", () => {
  const entry = { id: "p", name: "P", description: "d", version: "1", icon: "shield", category: "product", status: "available", accentColor: "accent" };
  const banner = { id: "b", title: "T", subtitle: "S", description: "D", badge: "B", badgeType: "live", accentColor: "accent", meta: "M", action: "A", image: "/i.svg" };
  const item = { id: "n", title: "T", subtitle: "S", description: "D", status: "NEW", accentColor: "accent", timestamp: "t", systemId: "S", icon: "globe", metaIcon: "tag", metaText: "m" };
  const doc = (patch: Record<string, unknown>) => normaliseCatalog({ version: 1, news: {}, ...patch });

  it.each<[string, Record<string, unknown>, (c: ContentCatalog) => unknown, unknown]>([
    ["products as an object", { products: { a: entry } }, (c) => c.products, []],
    ["services as a number", { services: 7 }, (c) => c.services, []],
    ["solutions as a text", { solutions: "office-kit" }, (c) => c.solutions, []],
    ["banners as null", { banners: null }, (c) => c.banners, []],
    ["a missing list", {}, (c) => c.products, undefined],
    ["entries that are no objects", { products: [null, 7, "x", [entry], entry] }, (c) => c.products?.map((e) => e.id), ["p"]],
    // of entries sharing an id the first stays, across products, services and solutions
    ["entries sharing an id", { products: [entry, { ...entry, name: "Q" }], services: [{ ...entry, id: "v" }, { ...entry, id: "v", name: "W" }], solutions: [{ ...entry, name: "S" }, { ...entry, id: "s" }] },
      (c) => [c.products!.map((e) => e.name), c.services!.map((e) => e.name), c.solutions!.map((e) => e.id)], [["P"], ["P"], ["s"]]],
    ["banners and news items sharing an id", { banners: [banner, { ...banner, title: "U" }], news: { p: [item, { ...item, title: "U" }, { ...item, id: "m" }] } },
      (c) => [c.banners!.map((b) => b.title), c.news!.p.map((n) => n.id)], [["T"], ["n", "m"]]],
    ["required texts of other types", { services: [{ ...entry, id: 5, name: { x: 1 }, accentColor: null }] }, (c) => {
      const [e] = c.services!;
      return [e.id, e.name, e.accentColor, e.description];
    }, ["", "", "", "d"]],
    ["optional fields of other types", { products: [{ ...entry, installerArgs: "/S", portable: "yes", size: 124 }] }, (c) => {
      const [e] = c.products!;
      return [e.installerArgs, e.portable, e.size];
    }, [undefined, undefined, undefined]],
    ["a list of texts with other elements", { products: [{ ...entry, installerArgs: ["/S", 3, null, "/D=x"] }] }, (c) => c.products![0].installerArgs, ["/S", "/D=x"]],
    ["banner targets of other types", { banners: [{ ...banner, productIds: "p", productId: 3 }] }, (c) => [c.banners![0].productIds, c.banners![0].productId], [undefined, undefined]],
    ["news that is a list", { news: [[item]] }, (c) => c.news, undefined],
    ["an entry's news that is no list", { news: { p: { 0: item } } }, (c) => c.news, { p: [] }],
    ["news items that are no objects", { news: { p: [null, "x", item] } }, (c) => c.news!.p.map((n) => n.id), ["n"]],
    ["a news title of another type", { news: { p: [{ ...item, title: ["T"] }] } }, (c) => c.news!.p[0].title, ""],
    ["a launcher record that is a text", { launcher: "1.0.8" }, (c) => c.launcher, undefined],
    ["a launcher version that is a number", { launcher: { version: 108, downloadUrl: "https://k.example/l.exe" } }, (c) => c.launcher, {
      version: "",
      downloadUrl: "https://k.example/l.exe",
      changelog: "",
    }],
  ])("%s", (_name, patch, pick, expected) => {
    expect(pick(doc(patch))).toEqual(expected);
  });

  it.each([
    ["javascript:alert(1)", undefined],
    ["file:///etc/passwd", undefined],
    ["data:text/html,<b>x</b>", undefined],
    ["/relative/path", undefined],
    ["", undefined],
    ["https://partner.example/", "https://partner.example/"],
    ["http://partner.example/a?b", "http://partner.example/a?b"],
  ])("only a web address is an address: %j", (url, expected) => {
    const c = doc({ services: [{ ...entry, linkUrl: url }], banners: [{ ...banner, linkUrl: url }], news: { p: [{ ...item, actionUrl: url }] } });
    expect([c.services![0].linkUrl, c.banners![0].linkUrl, c.news!.p[0].actionUrl]).toEqual([expected, expected, expected]);
  });

  it("a catalog from the cache is normalised as well", async () => {
    handler = (_q, res) => res.end("offline");
    fresh(1000, { version: 1, news: {}, products: { broken: true }, solutions: "x" } as unknown as ContentCatalog);
    const c = await loadContentFrom(base);
    expect([c?.products, c?.solutions]).toEqual([[], []]);
  });
});
