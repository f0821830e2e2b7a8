// The content catalog document as the vendor publishes it, in the shapes that
// the loader's normalising step guarantees (normalise.ts).

export type EntryCategory = "product" | "service" | "solution";
export type EntryStatus = "available" | "in-dev";
export type AccentColor =
  | "accent"
  | "accent-2"
  | "accent-3"
  | "accent-warm"
  | "accent-hot"
  | "accent-gold"
  | "accent-blue";
export type IconName =
  | "shield"
  | "tasks"
  | "media"
  | "document"
  | "code"
  | "key"
  | "lock"
  | "briefcase"
  | "test"
  | "calendar"
  | "globe"
  | "send"
  | "bot"
  | "cart";
export type BadgeType = "live" | "new" | "hot" | "pro";
export type MetaIcon = "download" | "version" | "tag";
export type WidgetType = "waveform" | "metric" | "bars";

export interface LauncherRecord {
  version: string;
  downloadUrl: string;
  changelog: string;
}

export interface CatalogEntry {
  id: string;
  name: string;
  description: string;
  version: string;
  /** One of IconName; any other text draws a fallback glyph. */
  icon: string;
  /** One of EntryCategory; any other text selects no card. */
  category: string;
  /** One of EntryStatus. */
  status: string;
  /** One of AccentColor; any other name leaves the entry's colours unset. */
  accentColor: string;
  // products only
  size?: string;
  downloadUrl?: string;
  updateDownloadUrl?: string;
  updateUrl?: string;
  installPath?: string;
  executable?: string;
  shortcutName?: string;
  installerArgs?: string[];
  installerDefaultDir?: string;
  portable?: boolean;
  // services and solutions only
  linkUrl?: string;
}

export interface NewsItem {
  id: string;
  title: string;
  subtitle: string;
  description: string;
  summary?: string;
  status: string;
  accentColor: string;
  timestamp: string;
  systemId: string;
  icon: string;
  actionLabel?: string;
  actionUrl?: string;
  actionEnabled?: boolean;
  /** One of MetaIcon; any other text draws a plain circle. */
  metaIcon: string;
  metaText: string;
  widgetType?: string;
}

export interface Banner {
  id: string;
  title: string;
  subtitle: string;
  description: string;
  badge: string;
  /** One of BadgeType. */
  badgeType: string;
  accentColor: string;
  meta: string;
  action: string;
  image: string;
  linkUrl?: string;
  productIds?: string[];
  productId?: string;
}

export interface ContentCatalog {
  version: number;
  launcher?: LauncherRecord;
  products?: CatalogEntry[];
  services?: CatalogEntry[];
  solutions?: CatalogEntry[];
  /** Missing only when the document lacks it (or it is no object). */
  news?: Record<string, NewsItem[]>;
  banners?: Banner[];
}
