// Loads the catalog afresh on every call: first through the host's fetch_url,
// then with the page's own request; the last catalog that arrived stands in
// for the network for up to an hour.

import { invoke, isInShell } from "../shell/bridge";
import { TIMED_OUT, within } from "../shared/deadline";
import { CACHE_KEY, readStorage, writeStorage } from "../storage";
import { CONTENT_URL } from "../vendor";
import { isRecord, normaliseCatalog, type RawCatalog } from "./normalise";
import type { Banner, CatalogEntry, ContentCatalog, NewsItem } from "./types";

export { CACHE_KEY };
export const CACHE_TTL = 3_600_000;
/** Limit of the browser attempt's wait for the response headers. */
export const BROWSER_FETCH_TIMEOUT_MS = 4_000;
/**
 * Limit of the native attempt. fetch_url has no limit of its own, so a server
 * that accepts the connection and never answers would otherwise hold every
 * caller (the update overlay covers the window while it waits).
 */
export const NATIVE_FETCH_TIMEOUT_MS = 15_000;

export interface CatalogCacheRecord {
  savedAt: number;
  /** The document exactly as it was parsed from the response. */
  data: RawCatalog;
}

/** A list the catalog lacks is passed on as missing; only `solutions` defaults to empty. */
export interface CatalogLists {
  products: CatalogEntry[] | undefined;
  services: CatalogEntry[] | undefined;
  solutions: CatalogEntry[];
  banners: Banner[] | undefined;
}

export interface UpdateCheck {
  updateAvailable: boolean;
  version: string;
  downloadUrl: string;
  changelog: string;
}

export function readCache(now: number = Date.now()): CatalogCacheRecord | null {
  const text = readStorage(CACHE_KEY);
  if (!text) return null;
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(record) || !isRecord(record.data)) return null;
  // An undated record, or one from the future, would otherwise stay fresh for ever.
  const { savedAt } = record;
  if (typeof savedAt !== "number" || !Number.isFinite(savedAt) || savedAt > now) return null;
  if (now - savedAt > CACHE_TTL) return null;
  return { savedAt, data: record.data };
}

/** A document that cannot be written as text (nested deeper than the engine writes) is not kept, like one that storage refuses. */
export function writeCache(data: object, now: number = Date.now()): void {
  let text: string;
  try {
    text = JSON.stringify({ savedAt: now, data });
  } catch {
    return;
  }
  writeStorage(CACHE_KEY, text);
}

/** Only a JSON object is a catalog; any other JSON value (null, a list, a number) is no catalog. */
function catalogOf(text: string): RawCatalog | null {
  const value: unknown = JSON.parse(text);
  return isRecord(value) ? value : null;
}

export async function fetchContentNative(url: string): Promise<RawCatalog | null> {
  if (!isInShell()) return null;
  try {
    const result = await within(invoke("fetch_url", { url }), NATIVE_FETCH_TIMEOUT_MS);
    if (result === TIMED_OUT || result.success !== true) return null;
    return catalogOf(result.data);
  } catch {
    return null;
  }
}

function addressWithStamp(base: string, t: number): string {
  return `${base}?t=${t}`;
}

async function fetchContentBrowser(url: string): Promise<RawCatalog> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), BROWSER_FETCH_TIMEOUT_MS);
  let response: Response;
  try {
    response = await fetch(url, { signal: controller.signal });
  } finally {
    // The limit covers only the wait for the response, not the body.
    clearTimeout(timer);
  }
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const catalog = catalogOf(await response.text());
  if (!catalog) throw new Error("not a catalog");
  return catalog;
}

/**
 * The catalog from the given address; exported for tests with their own server.
 * The cache keeps the document as it came; every way out gives it normalised.
 */
export async function loadContentFrom(baseUrl: string): Promise<ContentCatalog | null> {
  const raw = await loadRawFrom(baseUrl);
  return raw ? normaliseCatalog(raw) : null;
}

async function loadRawFrom(baseUrl: string): Promise<RawCatalog | null> {
  const cached = readCache();
  const first = Date.now();
  const native = await fetchContentNative(addressWithStamp(baseUrl, first));
  if (native) {
    writeCache(native);
    return native;
  }
  try {
    // A new stamp even when the clock has not moved since the first attempt.
    const catalog = await fetchContentBrowser(addressWithStamp(baseUrl, Math.max(Date.now(), first + 1)));
    writeCache(catalog);
    return catalog;
  } catch {
    return cached ? cached.data : null;
  }
}

export function loadContent(): Promise<ContentCatalog | null> {
  return loadContentFrom(CONTENT_URL);
}

export function listsOf(catalog: ContentCatalog | null): CatalogLists {
  if (!catalog) return { products: [], services: [], solutions: [], banners: [] };
  return {
    products: catalog.products,
    services: catalog.services,
    solutions: catalog.solutions ?? [],
    banners: catalog.banners,
  };
}

export function newsOf(catalog: ContentCatalog | null, entryId: string): NewsItem[] {
  if (!catalog) return [];
  // A catalog without its news object is malformed; the caller keeps what it shows.
  if (!catalog.news || typeof catalog.news !== "object") throw new Error("В каталоге нет новостей");
  return (Object.hasOwn(catalog.news, entryId) && catalog.news[entryId]) || [];
}

export function updateOf(catalog: ContentCatalog | null, current: string): UpdateCheck {
  if (!catalog) return { updateAvailable: false, version: "", downloadUrl: "", changelog: "" };
  const launcher = catalog.launcher;
  if (!launcher || typeof launcher !== "object") throw new Error("В каталоге нет записи лаунчера");
  const version = launcher.version;
  return {
    updateAvailable: typeof version === "string" && version !== "" && version !== current,
    version,
    downloadUrl: launcher.downloadUrl,
    changelog: launcher.changelog,
  };
}

export async function loadLists(): Promise<CatalogLists> {
  return listsOf(await loadContent());
}

/** The lists, or none when no catalog could be had (the page root then asks again). */
export async function loadListsIfAny(): Promise<CatalogLists | null> {
  const catalog = await loadContent();
  return catalog ? listsOf(catalog) : null;
}

export async function loadNews(entryId: string): Promise<NewsItem[]> {
  return newsOf(await loadContent(), entryId);
}

export async function checkUpdate(current: string): Promise<UpdateCheck> {
  return updateOf(await loadContent(), current);
}
