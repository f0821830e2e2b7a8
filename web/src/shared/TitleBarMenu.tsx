// The parts the title-bar menus share: the square button that opens one and the panel it drops.

import { useState, type CSSProperties, type ReactNode } from "react";

export function MenuButton({ testId, title, onClick, children }: {
  testId: string;
  title: string;
  onClick: () => void;
  children: ReactNode;
}) {
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      data-testid={testId}
      title={title}
      onClick={onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      className="square-button"
      style={{
        background: hover ? "rgba(var(--accent-rgb), 0.08)" : "transparent",
        border: `1px solid ${hover ? "rgba(var(--accent-rgb), 0.4)" : "var(--border-bright)"}`,
        color: hover ? "var(--accent)" : "var(--text-dim)",
        transition: "all 0.2s",
      }}
    >
      {children}
    </button>
  );
}

/** Panel under a menu button; `scroll` caps it to the window and lets it scroll. */
export function MenuPanel({ testId, width, zIndex, scroll, children }: {
  testId: string;
  width: number;
  zIndex: number;
  scroll?: boolean;
  children: ReactNode;
}) {
  const fit: CSSProperties = scroll ? { maxHeight: "calc(100vh - 80px)", overflowY: "auto" } : {};
  return (
    <div
      data-testid={testId}
      data-no-drag
      className="raised-panel"
      style={{
        position: "absolute",
        top: "calc(100% + 8px)",
        right: 0,
        width,
        ...fit,
        borderRadius: 12,
        boxShadow: "0 12px 40px rgba(0, 0, 0, 0.45)",
        zIndex,
        animation: "scaleIn 0.2s ease",
        padding: 8,
      }}
    >
      {children}
    </div>
  );
}
