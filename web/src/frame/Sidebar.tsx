// The left column: the catalog's entries in three sections, each row
// following its product's live status.

import { memo, useCallback, type CSSProperties } from "react";
import type { CatalogEntry } from "../catalog/types";
import { accentTint, accentVar } from "../shared/accent";
import { pressable } from "../shared/keyboard";
import { useSounds } from "../sounds/useSounds";
import { useProductStatus } from "../status/store";
import type { Theme } from "../theme/themes";
import { EntryIcon } from "../shared/EntryIcon";
import { LogoCube } from "./LogoCube";

const accent = accentVar;
const tint = accentTint;

export function isInstalledStatus(status: string | undefined): boolean {
  return status === "installed" || status === "update-available";
}

export function rowBackgroundImage(entry: Pick<CatalogEntry, "status" | "accentColor">, active: boolean): string {
  const layers: string[] = [];
  if (entry.status === "in-dev") {
    layers.push(
      `repeating-linear-gradient(-45deg, ${tint(entry.accentColor, 0.12)} 0 3px, transparent 3px 6px)`,
    );
  }
  if (active) layers.push(`linear-gradient(90deg, ${tint(entry.accentColor, 0.18)}, transparent)`);
  return layers.length ? layers.join(", ") : "none";
}

function StatusDot({ status }: { status: string | undefined }) {
  const base: CSSProperties = { width: 6, height: 6, borderRadius: "50%", flexShrink: 0, marginLeft: "auto" };
  if (status === "in-dev") {
    return <span data-testid="status-dot" data-dot="in-dev" style={{ ...base, background: "transparent", border: "1px dashed var(--text-mute)" }} />;
  }
  if (isInstalledStatus(status)) {
    return (
      <span
        data-testid="status-dot"
        data-dot="installed"
        style={{ ...base, background: "var(--accent-3)", boxShadow: "0 0 6px var(--accent-3)", animation: "blink 1.5s infinite" }}
      />
    );
  }
  return <span data-testid="status-dot" data-dot="idle" style={{ ...base, background: "var(--text-mute)" }} />;
}

export interface SidebarItemProps {
  product: CatalogEntry;
  isActive: boolean;
  onClick: () => void;
}

export function SidebarItem({ product, isActive, onClick }: SidebarItemProps) {
  const { hover } = useSounds();
  const live = useProductStatus(product.id, product.status);
  const inDev = product.status === "in-dev";
  const a = product.accentColor;
  return (
    <div
      className="clip-nav"
      data-testid={`sidebar-item-${product.id}`}
      data-active={isActive ? "true" : "false"}
      data-status={live}
      role="button"
      aria-current={isActive ? "true" : undefined}
      onClick={onClick}
      {...pressable(onClick)}
      onMouseEnter={(e) => {
        if (isActive) return;
        hover();
        e.currentTarget.style.color = accent(a);
        e.currentTarget.style.backgroundColor = tint(a, 0.05);
      }}
      onMouseLeave={(e) => {
        if (isActive) return;
        e.currentTarget.style.color = "var(--text-dim)";
        e.currentTarget.style.backgroundColor = "transparent";
      }}
      style={{
        position: "relative",
        display: "flex",
        alignItems: "center",
        gap: 12,
        padding: "12px 16px 12px 24px",
        fontSize: 12,
        letterSpacing: "0.05em",
        textTransform: "uppercase",
        whiteSpace: "nowrap",
        cursor: "pointer",
        transition: "all 0.2s",
        color: isActive ? accent(a) : "var(--text-dim)",
        backgroundColor: isActive ? tint(a, 0.15) : "transparent",
        backgroundImage: rowBackgroundImage(product, isActive),
        opacity: inDev ? 0.6 : 1,
      }}
    >
      {isActive && (
        <span
          aria-hidden="true"
          style={{ position: "absolute", left: 0, top: 0, bottom: 0, width: 4, background: accent(a), boxShadow: `0 0 10px ${accent(a)}` }}
        />
      )}
      <span style={{ flexShrink: 0, display: "flex", alignItems: "center" }}>
        <EntryIcon name={product.icon} size={16} />
      </span>
      <span style={{ display: "flex", flexDirection: "column", gap: 2, minWidth: 0 }}>
        <span style={{ fontWeight: 600, overflow: "hidden", textOverflow: "ellipsis" }}>
          {product.name}
          {inDev && (
            <span style={{ fontSize: 8, color: "var(--text-mute)", letterSpacing: "0.1em", marginLeft: 8, fontWeight: 400 }}>[СКОРО]</span>
          )}
        </span>
        {product.category === "product" && isInstalledStatus(live) && (
          <span data-testid="version-line" style={{ fontSize: 9, color: "var(--text-mute)", letterSpacing: "0.1em" }}>
            v{product.version}
          </span>
        )}
      </span>
      <StatusDot status={live} />
    </div>
  );
}

/**
 * A row of the column: redrawn only when its own entry, its selection or its status changes, so
 * that a click or a status write does not redraw every row of a long list.
 */
const SidebarRow = memo(function SidebarRow({ product, isActive, onSelect }: {
  product: CatalogEntry;
  isActive: boolean;
  onSelect: (id: string) => void;
}) {
  return <SidebarItem product={product} isActive={isActive} onClick={() => onSelect(product.id)} />;
});

/** Rows per group: a row's redraw walks the groups and its own group's rows, not the whole list. */
const ROWS_PER_GROUP = 64;

/** A run of rows that redraws only when one of its entries or the selection among them changes. */
const RowGroup = memo(
  function RowGroup({ entries, activeId, onSelect }: { entries: CatalogEntry[]; activeId: string | null; onSelect: (id: string) => void }) {
    return entries.map((entry) => <SidebarRow key={entry.id} product={entry} isActive={entry.id === activeId} onSelect={onSelect} />);
  },
  (a, b) => a.onSelect === b.onSelect && a.activeId === b.activeId && a.entries.length === b.entries.length && a.entries.every((e, i) => e === b.entries[i]),
);

const headingBase: CSSProperties = {
  fontSize: 10,
  color: "var(--text-mute)",
  letterSpacing: "0.2em",
  textTransform: "uppercase",
};

function Corner({ pos }: { pos: "tl" | "tr" | "bl" | "br" }) {
  const line = "1px solid var(--accent)";
  const s: CSSProperties = { position: "absolute", width: 12, height: 12, opacity: 0.5 };
  if (pos[0] === "t") { s.top = 12; s.borderTop = line; } else { s.bottom = 12; s.borderBottom = line; }
  if (pos[1] === "l") { s.left = 12; s.borderLeft = line; } else { s.right = 12; s.borderRight = line; }
  return <span aria-hidden="true" style={s} />;
}

export interface SidebarProps {
  activeId: string;
  onActiveChange: (id: string) => void;
  theme: Theme;
  products?: CatalogEntry[];
  services?: CatalogEntry[];
  solutions?: CatalogEntry[];
}

export function Sidebar({ activeId, onActiveChange, theme, products = [], services = [], solutions = [] }: SidebarProps) {
  const { switchProduct } = useSounds();
  const select = useCallback(
    (id: string) => {
      switchProduct();
      onActiveChange(id);
    },
    [switchProduct, onActiveChange],
  );
  // Rows in groups, each group told the selected id only when it holds it.
  const rows = (list: CatalogEntry[]) => {
    const groups = [];
    for (let at = 0; at < list.length; at += ROWS_PER_GROUP) {
      const entries = list.slice(at, at + ROWS_PER_GROUP);
      const holdsActive = entries.some((e) => e.id === activeId);
      groups.push(<RowGroup key={entries[0].id} entries={entries} activeId={holdsActive ? activeId : null} onSelect={select} />);
    }
    return groups;
  };
  return (
    <aside
      data-testid="sidebar"
      style={{
        width: 240,
        flexShrink: 0,
        display: "flex",
        flexDirection: "column",
        background: "var(--bg-deep)",
        borderRight: "1px solid var(--bg-elevated)",
      }}
    >
      {theme === "dark" && (
        // The clip tells the compositor how far the turning cube can reach (it never leaves the
        // block: its longest diagonal is 55.4 px of the 56 px half height), so the rows below
        // it need no layers of their own.
        <div
          data-testid="sidebar-head"
          style={{
            position: "relative",
            padding: "24px 16px",
            borderBottom: "1px solid var(--bg-elevated)",
            display: "flex",
            justifyContent: "center",
            overflow: "clip",
          }}
        >
          <LogoCube size={64} interactive />
          <Corner pos="tl" />
          <Corner pos="tr" />
          <Corner pos="bl" />
          <Corner pos="br" />
        </div>
      )}
      <div style={{ flex: 1, overflowY: "auto", padding: "16px 0" }}>
        <div style={{ ...headingBase, padding: "8px 24px" }}>ПРОДУКТЫ</div>
        {rows(products)}
        <div style={{ ...headingBase, padding: "16px 24px 8px" }}>СЕРВИСЫ</div>
        {rows(services)}
        <div style={{ ...headingBase, padding: "16px 24px 8px" }}>ДРУГИЕ РЕШЕНИЯ</div>
        {rows(solutions)}
      </div>
    </aside>
  );
}
