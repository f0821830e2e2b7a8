// The card of a service or solution: report the click, then open its address.

import { useEffect, useRef, useState, type ReactElement } from "react";
import type { CatalogEntry } from "../catalog/types";
import { accentTint, accentVar } from "../shared/accent";
import { openExternal } from "../shell/external";
import { useSounds } from "../sounds/useSounds";
import { trackClick } from "../tracking";
import { entryGlyph } from "../shared/EntryIcon";
import { ENTRY_ACTION, ENTRY_ACTION_OFF, ENTRY_CARD, entryIconTile } from "../shared/entryCard";

export const BUSY_AFTER_OPEN_MS = 400;

const LINK_GLYPHS: Record<string, ReactElement> = {
  bot: (
    <>
      <rect x="4" y="8" width="16" height="12" rx="2" />
      <circle cx="9" cy="14" r="1.2" fill="currentColor" stroke="none" />
      <circle cx="15" cy="14" r="1.2" fill="currentColor" stroke="none" />
      <path d="M12 8V4M8 4h8" />
    </>
  ),
  key: (
    <>
      <circle cx="7.5" cy="15.5" r="4" />
      <path d="M10.5 12.5L21 2M15 8l3 3M18 5l3 3" />
    </>
  ),
  cart: entryGlyph("cart"),
  send: entryGlyph("send"),
  globe: entryGlyph("globe"),
  lock: entryGlyph("lock"),
};

const LINK_FALLBACK = (
  <>
    <rect x="3" y="3" width="18" height="18" rx="2" />
    <path d="M3 9h18M9 21V9" />
  </>
);

export function LinkCard({ product }: { product: CatalogEntry }) {
  const { click, success } = useSounds();
  const [busy, setBusy] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  const a = product.accentColor;
  const tint = (alpha: number) => accentTint(a, alpha);
  const url = product.linkUrl ?? "";
  const hasLink = url !== "";
  const glyph = (Object.hasOwn(LINK_GLYPHS, product.icon) ? LINK_GLYPHS[product.icon] : undefined) ?? LINK_FALLBACK;

  const go = async () => {
    if (!hasLink || busy) return;
    click();
    trackClick("link", product.id);
    setBusy(true);
    await openExternal(url);
    success();
    timer.current = setTimeout(() => setBusy(false), BUSY_AFTER_OPEN_MS);
  };

  return (
    <div
      data-testid="link-card"
      style={ENTRY_CARD}
    >
      <div style={entryIconTile(a)}>
        <svg width="22" height="22" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round">
          {glyph}
        </svg>
      </div>
      <div className="row-fill">
        <div className="font-display" style={{ fontSize: 14, fontWeight: 700, letterSpacing: "0.08em", color: "var(--text)" }}>
          {product.name}
        </div>
        <div
          style={{
            fontSize: 11,
            color: "var(--text-mute)",
            marginTop: 3,
            fontFamily: "var(--font-mono)",
            whiteSpace: "nowrap",
            overflow: "hidden",
            textOverflow: "ellipsis",
          }}
        >
          {product.description}
        </div>
      </div>
      <button
        type="button"
        disabled={!hasLink || busy}
        title={hasLink ? url : "Ссылка пока не добавлена"}
        onClick={() => void go()}
        onMouseEnter={(e) => {
          if (!hasLink || busy) return;
          e.currentTarget.style.background = tint(0.28);
          e.currentTarget.style.boxShadow = `0 0 16px ${tint(0.3)}`;
        }}
        onMouseLeave={(e) => {
          if (!hasLink) return;
          e.currentTarget.style.background = tint(0.15);
          e.currentTarget.style.boxShadow = "none";
        }}
        style={{
          ...ENTRY_ACTION,
          cursor: !hasLink || busy ? "not-allowed" : "pointer",
          opacity: busy ? 0.6 : 1,
          boxShadow: "none",
          ...(hasLink ? { color: accentVar(a), border: `1px solid ${accentVar(a)}`, background: tint(0.15) } : ENTRY_ACTION_OFF),
        }}
      >
        {hasLink ? "ПЕРЕЙТИ" : "СКОРО"}
      </button>
    </div>
  );
}
