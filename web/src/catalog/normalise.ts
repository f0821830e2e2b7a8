// The catalog comes from the network or from storage and may hold anything:
// here it is brought to the shapes the components read, once, so that no
// render meets a list that is no list or a text that is no text. Fields the
// page does not read are kept within bounds of depth and size: a document may
// nest deeper than a script engine can write back as text.

import { isWebAddress } from "../shell/external";
import type { Banner, CatalogEntry, ContentCatalog, LauncherRecord, NewsItem } from "./types";

type Raw = Record<string, unknown>;
/** A catalog document as parsed: a JSON object, nothing more is known of it. */
export type RawCatalog = Raw;

export function isRecord(value: unknown): value is Raw {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A required text of the wrong type reads as the empty text. */
const text = (v: unknown): string => (typeof v === "string" ? v : "");
const optionalText = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
const optionalFlag = (v: unknown): boolean | undefined => (typeof v === "boolean" ? v : undefined);
const optionalTexts = (v: unknown): string[] | undefined =>
  Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : undefined;
/** Only http and https addresses leave the page; any other counts as no address. */
const webAddress = (v: unknown): string | undefined => (typeof v === "string" && isWebAddress(v) ? v : undefined);

/** Levels below a field that the page does not read, beyond which the field is dropped. */
export const EXTRA_DEPTH = 16;
/** Values (each element and member counted) that the unread fields of one record may hold in all. */
export const EXTRA_VALUES = 1_000;

const TOO_LARGE = new Error("beyond the bounds of a kept field");

function boundedCopy(v: unknown, depth: number, budget: { left: number }): unknown {
  budget.left -= 1;
  if (budget.left < 0 || depth > EXTRA_DEPTH) throw TOO_LARGE;
  if (typeof v !== "object" || v === null) return v;
  if (Array.isArray(v)) return v.map((x) => boundedCopy(x, depth + 1, budget));
  // fromEntries defines own members: a "__proto__" key stays a key.
  return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, boundedCopy(x, depth + 1, budget)]));
}

/** The fields of `raw` other than `read`, each copied whole or, past the bounds, left out. */
function unreadFieldsOf(raw: Raw, read: readonly string[]): Raw {
  const budget = { left: EXTRA_VALUES };
  const kept: [string, unknown][] = [];
  for (const [key, value] of Object.entries(raw)) {
    if (read.includes(key)) continue;
    try {
      kept.push([key, boundedCopy(value, 0, budget)]);
    } catch {
      // too deep or too large: not kept
    }
  }
  return Object.fromEntries(kept);
}

const ENTRY_FIELDS = [
  "id", "name", "description", "version", "icon", "category", "status", "accentColor", "size", "downloadUrl",
  "updateDownloadUrl", "updateUrl", "installPath", "executable", "shortcutName", "installerArgs",
  "installerDefaultDir", "portable", "linkUrl",
] as const satisfies readonly (keyof CatalogEntry)[];
const NEWS_FIELDS = [
  "id", "title", "subtitle", "description", "summary", "status", "accentColor", "timestamp", "systemId", "icon",
  "actionLabel", "actionUrl", "actionEnabled", "metaIcon", "metaText", "widgetType",
] as const satisfies readonly (keyof NewsItem)[];
const BANNER_FIELDS = [
  "id", "title", "subtitle", "description", "badge", "badgeType", "accentColor", "meta", "action", "image", "linkUrl",
  "productIds", "productId",
] as const satisfies readonly (keyof Banner)[];
const LAUNCHER_FIELDS = ["version", "downloadUrl", "changelog"] as const satisfies readonly (keyof LauncherRecord)[];
const CATALOG_FIELDS = ["version", "launcher", "products", "services", "solutions", "news", "banners"] as const satisfies readonly (keyof ContentCatalog)[];

/**
 * Entries that are not objects are dropped; a list that is not an array counts as empty. Of
 * entries that share an id the first stays (`taken` holds the ids other lists have kept): rows,
 * cards and keys are told apart by id, and two with one id all acted as the first.
 */
function listOf<T extends { id: string }>(v: unknown, one: (raw: Raw) => T, taken = new Set<string>()): T[] {
  if (!Array.isArray(v)) return [];
  const kept: T[] = [];
  for (const raw of v) {
    if (!isRecord(raw)) continue;
    const record = one(raw);
    if (taken.has(record.id)) continue;
    taken.add(record.id);
    kept.push(record);
  }
  return kept;
}

function entryOf(raw: Raw): CatalogEntry {
  return {
    ...unreadFieldsOf(raw, ENTRY_FIELDS),
    id: text(raw.id),
    name: text(raw.name),
    description: text(raw.description),
    version: text(raw.version),
    icon: text(raw.icon),
    category: text(raw.category),
    status: text(raw.status),
    accentColor: text(raw.accentColor),
    size: optionalText(raw.size),
    downloadUrl: optionalText(raw.downloadUrl),
    updateDownloadUrl: optionalText(raw.updateDownloadUrl),
    updateUrl: optionalText(raw.updateUrl),
    installPath: optionalText(raw.installPath),
    executable: optionalText(raw.executable),
    shortcutName: optionalText(raw.shortcutName),
    installerArgs: optionalTexts(raw.installerArgs),
    installerDefaultDir: optionalText(raw.installerDefaultDir),
    portable: optionalFlag(raw.portable),
    linkUrl: webAddress(raw.linkUrl),
  };
}

function newsItemOf(raw: Raw): NewsItem {
  return {
    ...unreadFieldsOf(raw, NEWS_FIELDS),
    id: text(raw.id),
    title: text(raw.title),
    subtitle: text(raw.subtitle),
    description: text(raw.description),
    summary: optionalText(raw.summary),
    status: text(raw.status),
    accentColor: text(raw.accentColor),
    timestamp: text(raw.timestamp),
    systemId: text(raw.systemId),
    icon: text(raw.icon),
    actionLabel: optionalText(raw.actionLabel),
    actionUrl: webAddress(raw.actionUrl),
    actionEnabled: optionalFlag(raw.actionEnabled),
    metaIcon: text(raw.metaIcon),
    metaText: text(raw.metaText),
    widgetType: optionalText(raw.widgetType),
  };
}

function bannerOf(raw: Raw): Banner {
  return {
    ...unreadFieldsOf(raw, BANNER_FIELDS),
    id: text(raw.id),
    title: text(raw.title),
    subtitle: text(raw.subtitle),
    description: text(raw.description),
    badge: text(raw.badge),
    badgeType: text(raw.badgeType),
    accentColor: text(raw.accentColor),
    meta: text(raw.meta),
    action: text(raw.action),
    image: text(raw.image),
    linkUrl: webAddress(raw.linkUrl),
    productIds: optionalTexts(raw.productIds),
    productId: optionalText(raw.productId),
  };
}

function launcherOf(raw: Raw): LauncherRecord {
  return { ...unreadFieldsOf(raw, LAUNCHER_FIELDS), version: text(raw.version), downloadUrl: text(raw.downloadUrl), changelog: text(raw.changelog) };
}

function newsMapOf(v: unknown): Record<string, NewsItem[]> | undefined {
  if (!isRecord(v)) return undefined;
  return Object.fromEntries(Object.entries(v).map(([id, items]) => [id, listOf(items, newsItemOf)]));
}

/** A list the catalog lacks stays missing (the readers say what that means); one of another type is empty. */
function presentListOf<T extends { id: string }>(v: unknown, one: (raw: Raw) => T, taken?: Set<string>): T[] | undefined {
  return v === undefined ? undefined : listOf(v, one, taken);
}

export function normaliseCatalog(raw: RawCatalog): ContentCatalog {
  // Products, services and solutions are one space of ids: the sidebar selects by id.
  const entryIds = new Set<string>();
  return {
    ...unreadFieldsOf(raw, CATALOG_FIELDS),
    version: typeof raw.version === "number" ? raw.version : 1,
    launcher: isRecord(raw.launcher) ? launcherOf(raw.launcher) : undefined,
    products: presentListOf(raw.products, entryOf, entryIds),
    services: presentListOf(raw.services, entryOf, entryIds),
    solutions: presentListOf(raw.solutions, entryOf, entryIds),
    news: newsMapOf(raw.news),
    banners: presentListOf(raw.banners, bannerOf),
  };
}
