// The pane beside the sidebar: the selected entry's card, the partner
// banners meant for it, and its news.

import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import { BannerGrid } from "../banners/BannerGrid";
import type { Banner, CatalogEntry } from "../catalog/types";
import type { CatalogState } from "../catalog/useCatalogLists";
import { accentTint, accentVar } from "../shared/accent";
import { NewsCardMotions, NewsDetailCard } from "../news/NewsDetailCard";
import { NewsSlider } from "../news/NewsSlider";
import { useEntryNews } from "../news/useEntryNews";
import { ProductCard } from "../product/ProductCard";
import type { Theme } from "../theme/themes";
import { LinkCard } from "./LinkCard";

export const LOAD_BAR_MS = 900;
export const NEWS_AUTO_INTERVAL_MS = 720_000;
/** The news section never gets lower than this: the detail card's text keeps room for a few lines. */
export const NEWS_MIN_HEIGHT = 320;

/** Banners for the selected entry, in catalog order. */
export function visibleBanners(banners: Banner[], entryId: string): Banner[] {
  return banners.filter((b) => {
    if (Array.isArray(b.productIds) && b.productIds.length > 0) return b.productIds.includes(entryId);
    if (b.productId) return b.productId === entryId;
    return true;
  });
}

export function findEntry(id: string, ...lists: CatalogEntry[][]): CatalogEntry | undefined {
  for (const list of lists) {
    const hit = list.find((e) => e.id === id);
    if (hit) return hit;
  }
  return undefined;
}

function HeadingRow({ text, color }: { text: string; color: string }) {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 12, flexShrink: 0 }}>
      <span style={{ width: 4, height: 16, background: color, flexShrink: 0 }} />
      <h2
        className="font-display"
        style={{ fontSize: 11, letterSpacing: "0.25em", color, textTransform: "uppercase", fontWeight: 700 }}
      >
        {text}
      </h2>
      <span style={{ flex: 1, height: 1, background: `linear-gradient(90deg, ${color}, transparent)`, opacity: 0.4 }} />
    </div>
  );
}

const noticeText: CSSProperties = {
  color: "var(--text-mute)",
  fontSize: 11,
  textTransform: "uppercase",
  fontFamily: "var(--font-mono)",
};

const NO_NEWS: never[] = [];

/** What the pane says when it has no entry to show. */
export const PANE_NOTICES = {
  loading: "ЗАГРУЗКА КОНТЕНТА...",
  missing: "НЕ УДАЛОСЬ ЗАГРУЗИТЬ КОНТЕНТ. ПОВТОРИМ АВТОМАТИЧЕСКИ",
  unknown: "ВЫБЕРИТЕ РАЗДЕЛ В СПИСКЕ СЛЕВА",
  empty: "В КАТАЛОГЕ НЕТ РАЗДЕЛОВ",
} as const;

export interface MainAreaProps {
  activeProductId: string;
  /** Whether the catalog has come; "loading" when not given. */
  catalog?: CatalogState;
  theme: Theme;
  banners?: Banner[];
  products?: CatalogEntry[];
  services?: CatalogEntry[];
  solutions?: CatalogEntry[];
}

export function MainArea({
  activeProductId,
  catalog = "loading",
  theme,
  banners = [],
  products = [],
  services = [],
  solutions = [],
}: MainAreaProps) {
  const entryNews = useEntryNews(activeProductId, catalog);
  const news = entryNews ?? NO_NEWS;
  const [activeIndex, setActiveIndex] = useState(0);
  const [loading, setLoading] = useState(false);
  const lastLoaded = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onSelect = useCallback((i: number) => setActiveIndex(i), []);

  useEffect(() => {
    if (lastLoaded.current === activeProductId) return;
    lastLoaded.current = activeProductId;
    setActiveIndex(0);
    setLoading(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setLoading(false);
    }, LOAD_BAR_MS);
  }, [activeProductId]);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
      // Lets a remount (development double effects) start its own load.
      lastLoaded.current = null;
    },
    [],
  );

  const entry = findEntry(activeProductId, products, services, solutions);

  if (!entry) {
    // Loading pulses; once the catalog has come, or could not be had, the pane says why it is empty.
    const reason =
      catalog !== "ready" ? catalog : products.length + services.length + solutions.length > 0 ? "unknown" : "empty";
    return (
      <main style={{ flex: 1, padding: 16, display: "flex", alignItems: "center", justifyContent: "center" }}>
        <span
          data-testid={reason === "loading" ? "content-loading" : "content-none"}
          data-reason={reason}
          style={{
            ...noticeText,
            letterSpacing: "0.2em",
            textAlign: "center",
            animation: reason === "loading" ? "fadeIn 0.6s ease infinite alternate" : undefined,
          }}
        >
          {PANE_NOTICES[reason]}
        </span>
      </main>
    );
  }

  const a = entry.accentColor;
  const shownBanners = visibleBanners(banners, activeProductId);
  const current = news[activeIndex] ?? news[0];
  const inDev = entry.status === "in-dev";

  return (
    <main
      data-testid="main-area"
      data-loading={loading ? "true" : "false"}
      style={{
        position: "relative",
        flex: 1,
        minWidth: 0,
        display: "flex",
        flexDirection: "column",
        padding: 16,
        gap: 16,
        // Where the window is too low for all of it, the pane scrolls rather than squeezing the news to nothing.
        overflowX: "hidden",
        overflowY: "auto",
        opacity: loading ? 0.6 : 1,
        transition: "opacity 0.3s",
        animation: loading ? "none" : "loadDim 0.6s ease",
      }}
    >
      {loading && (
        <div
          data-testid="load-bar"
          style={{
            position: "absolute",
            top: 0,
            left: 0,
            right: 0,
            height: 3,
            zIndex: 50,
            background: accentTint(a, 0.15),
            borderBottomLeftRadius: 3,
            borderBottomRightRadius: 3,
          }}
        >
          {/* The track does not clip: the bar's glow spreads past it. */}
          <div
            style={{
              height: "100%",
              borderRadius: "inherit",
              background: `linear-gradient(90deg, transparent, ${accentVar(a)}, #fff)`,
              boxShadow: `0 0 12px ${accentTint(a, 0.8)}`,
              animation: "loadBar 0.9s ease-out forwards, loadBarGlow 0.3s ease-in-out infinite",
            }}
          />
        </div>
      )}

      {!inDev && entry.category === "product" && <ProductCard key={entry.id} product={entry} />}
      {!inDev && (entry.category === "service" || entry.category === "solution") && <LinkCard key={entry.id} product={entry} />}

      <HeadingRow text="От партнёров" color="var(--accent)" />
      {shownBanners.length > 0 && <BannerGrid banners={shownBanners} />}

      <HeadingRow text="Лента событий" color="var(--accent-2)" />
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 16, flex: 1, minHeight: NEWS_MIN_HEIGHT }}>
        {current ? (
          <>
            <NewsSlider
              items={news}
              activeIndex={activeIndex}
              onSelect={onSelect}
              productId={activeProductId}
              autoInterval={NEWS_AUTO_INTERVAL_MS}
              theme={theme}
            />
            <NewsCardMotions />
            <NewsDetailCard key={`${activeProductId}/${current.id}`} item={current} productId={activeProductId} theme={theme} />
          </>
        ) : (
          <div
            data-testid={entryNews ? "no-news" : "news-loading"}
            style={{
              gridColumn: "1 / -1",
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
              border: "1px dashed var(--border)",
              borderRadius: 10,
              ...noticeText,
              letterSpacing: "0.15em",
              animation: entryNews ? undefined : "fadeIn 0.6s ease infinite alternate",
            }}
          >
            {/* Until the entry's own news have come, none of another entry's stand here. */}
            {entryNews ? "НЕТ СОБЫТИЙ ДЛЯ ОТОБРАЖЕНИЯ" : "ЗАГРУЗКА СОБЫТИЙ..."}
          </div>
        )}
      </div>
    </main>
  );
}
