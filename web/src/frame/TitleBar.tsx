// The window's own title bar: drag handle, brand, links to the vendor's site,
// the two menus, the theme button and the window buttons.

import { useEffect, useState, type CSSProperties, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import type { CatalogEntry } from "../catalog/types";
import { linkPressHandlers } from "../shell/external";
import { useWindowControls } from "../shell/windowControls";
import { SettingsMenu } from "../settings/SettingsMenu";
import { SupportMenu } from "../support/SupportMenu";
import { CloseWindowButton } from "./CloseWindowButton";
import type { Theme } from "../theme/themes";
import { VENDOR_FORUM_URL, VENDOR_SITE_URL } from "../vendor";

export const NAV_LINKS = [
  { id: "news", label: "НОВОСТИ", url: VENDOR_SITE_URL },
  { id: "promo", label: "АКЦИИ", url: VENDOR_SITE_URL },
  { id: "forum", label: "ФОРУМ", url: VENDOR_FORUM_URL },
  { id: "buy", label: "КУПИТЬ", url: VENDOR_SITE_URL },
] as const;

/** A press on a control, or inside a menu panel or dialog, belongs to it and never drags the window. */
export function pressStartsDrag(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : null;
  if (!el) return true;
  return el.closest("button, a, input, [data-no-drag]") === null;
}

const CYAN_TINT = "rgba(0, 229, 255, 0.08)";
const CYAN_BORDER = "rgba(0, 229, 255, 0.3)";

const THEME_BUTTON: Record<Theme, { title: string; icon: ReactNode }> = {
  dark: {
    title: "Светлая тема",
    icon: (
      <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
        <circle cx="12" cy="12" r="4" />
        <path d="M12 2v2M12 20v2M4.93 4.93l1.41 1.41M17.66 17.66l1.41 1.41M2 12h2M20 12h2M4.93 19.07l1.41-1.41M17.66 6.34l1.41-1.41" />
      </svg>
    ),
  },
  light: {
    title: "Минимальная тема",
    icon: (
      <span style={{ fontFamily: "var(--font-display)", fontWeight: 700, fontSize: 14, lineHeight: 1 }}>A</span>
    ),
  },
  minimal: {
    title: "Тёмная тема",
    icon: (
      <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
        <path d="M21 12.79A9 9 0 1 1 11.21 3 7 7 0 0 0 21 12.79z" />
      </svg>
    ),
  },
};

/** What the title bar adds to the square-button class for its own buttons. */
const squareButton: CSSProperties = {
  background: "transparent",
  transition: "all 0.2s ease",
  flexShrink: 0,
};

function NavLink({ label, url }: { label: string; url: string }) {
  const hover = (e: ReactMouseEvent<HTMLAnchorElement>, on: boolean) => {
    const s = e.currentTarget.style;
    s.background = on ? CYAN_TINT : "transparent";
    s.borderColor = on ? CYAN_BORDER : "transparent";
    s.boxShadow = on ? "0 0 12px rgba(0, 229, 255, 0.15)" : "none";
    s.color = on ? "var(--accent)" : "var(--text-dim)";
  };
  return (
    <a
      href={url}
      target="_blank"
      rel="noopener noreferrer"
      {...linkPressHandlers(url)}
      onMouseEnter={(e) => hover(e, true)}
      onMouseLeave={(e) => hover(e, false)}
      style={{
        padding: "8px 14px",
        fontSize: 12,
        fontWeight: 600,
        letterSpacing: "0.08em",
        color: "var(--text-dim)",
        whiteSpace: "nowrap",
        borderRadius: 8,
        border: "1px solid transparent",
        textDecoration: "none",
        transition: "all 0.2s ease",
      }}
    >
      {label}
    </a>
  );
}

export function ThemeButton({ theme, toggleTheme }: { theme: Theme; toggleTheme: () => void }) {
  const look = THEME_BUTTON[theme];
  // The hover look is state of its own, dropped when the theme changes: the click swaps the
  // icon under the pointer, and the leave that follows is not always delivered.
  const [hover, setHover] = useState(false);
  useEffect(() => setHover(false), [theme]);
  return (
    <button
      type="button"
      title={look.title}
      aria-label={look.title}
      data-testid="theme-button"
      className="square-button"
      onClick={toggleTheme}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        ...squareButton,
        border: `1px solid ${hover ? "rgba(var(--accent-rgb), 0.5)" : "var(--border-bright)"}`,
        color: hover ? "var(--accent)" : "var(--text-dim)",
        background: hover ? "rgba(var(--accent-rgb), 0.08)" : "transparent",
      }}
    >
      <span style={{ display: "flex", pointerEvents: "none" }}>{look.icon}</span>
    </button>
  );
}

export function WindowButtons() {
  const { minimize, toggleMaximize } = useWindowControls();
  const plainHover = (e: ReactMouseEvent<HTMLButtonElement>, on: boolean) => {
    const s = e.currentTarget.style;
    s.borderColor = on ? "var(--accent)" : "var(--border)";
    s.color = on ? "var(--accent)" : "var(--text-dim)";
    s.background = on ? CYAN_TINT : "transparent";
  };
  const plain: CSSProperties = { ...squareButton, border: "1px solid var(--border)", color: "var(--text-dim)" };
  return (
    <div style={{ display: "flex", gap: 6 }}>
      <button type="button" title="Свернуть" aria-label="Свернуть" className="square-button" style={plain} onClick={() => void minimize()}
        onMouseEnter={(e) => plainHover(e, true)} onMouseLeave={(e) => plainHover(e, false)}>
        <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
          <line x1="5" y1="12" x2="19" y2="12" />
        </svg>
      </button>
      <button type="button" title="Развернуть" aria-label="Развернуть" className="square-button" style={plain} onClick={() => void toggleMaximize()}
        onMouseEnter={(e) => plainHover(e, true)} onMouseLeave={(e) => plainHover(e, false)}>
        <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.4">
          <rect x="3" y="3" width="18" height="18" rx="1" />
        </svg>
      </button>
      <CloseWindowButton />
    </div>
  );
}

export interface HeaderProps {
  theme: Theme;
  toggleTheme: () => void;
  solutions: CatalogEntry[];
  hiddenSolutions: string[];
  onToggleSolution: (id: string) => void;
  onCheckUpdates: () => void;
  products: CatalogEntry[];
}

export function Header(props: HeaderProps) {
  const { startDragging } = useWindowControls();
  return (
    <header
      data-testid="title-bar"
      onMouseDown={(e) => {
        if (pressStartsDrag(e.target)) void startDragging();
      }}
      className="frame-bar"
      style={{
        // Its own stacking layer above the row below, so that the drop-downs and the
        // dialog cover whatever stacking levels the news and cards use.
        position: "relative",
        zIndex: 1,
        height: 64,
        borderBottom: "1px solid var(--bg-elevated)",
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <img src="/logo.png" alt="КОРВЕЛИН" width={36} height={36} draggable={false} style={{ objectFit: "contain" }} />
        <div style={{ display: "flex", flexDirection: "column" }}>
          <span className="font-display" style={{ fontSize: 20, fontWeight: 700, letterSpacing: "0.08em", color: "var(--text)", lineHeight: 1 }}>
            КОРВЕЛИН
          </span>
          <span style={{ fontSize: 9, color: "var(--text-mute)", letterSpacing: "0.3em", marginTop: 4 }}>
            ЦИФРОВАЯ ЭКОСИСТЕМА v3.0
          </span>
        </div>
      </div>

      <nav style={{ display: "flex", gap: 6 }}>
        {NAV_LINKS.map((l) => (
          <NavLink key={l.id} label={l.label} url={l.url} />
        ))}
      </nav>

      <div style={{ display: "flex", alignItems: "center", gap: 16 }}>
        <SupportMenu products={props.products} />
        <ThemeButton theme={props.theme} toggleTheme={props.toggleTheme} />
        <SettingsMenu
          solutions={props.solutions}
          hiddenSolutions={props.hiddenSolutions}
          onToggleSolution={props.onToggleSolution}
          onCheckUpdates={props.onCheckUpdates}
        />
        <WindowButtons />
      </div>

      <div
        aria-hidden="true"
        style={{
          position: "absolute",
          left: 0,
          right: 0,
          bottom: 0,
          height: 1,
          background: "linear-gradient(90deg, transparent, var(--accent) 30%, var(--accent-2) 70%, transparent)",
          pointerEvents: "none",
        }}
      />
    </header>
  );
}
