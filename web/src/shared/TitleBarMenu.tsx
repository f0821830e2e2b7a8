// The parts the title-bar menus share: the square button that opens one and the panel it drops.

import { useEffect, useState, type CSSProperties, type ReactNode, type RefObject } from "react";

/**
 * Closes a title-bar menu on a press outside it: a mouse press anywhere else, or another control
 * worked from the keyboard (its click). So the menus never stand open together: opening one is
 * a press outside the other. Escape closes it too; focus inside it goes back to its button.
 */
export function useCloseOnPressOutside(root: RefObject<HTMLElement | null>, close: () => void): void {
  useEffect(() => {
    const onPress = (e: Event) => {
      const el = root.current;
      if (el && e.target instanceof Node && !el.contains(e.target)) close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      const el = root.current;
      const focus = document.activeElement;
      // A dialog or field elsewhere keeps its own Escape.
      if (!el || (focus && focus !== document.body && !el.contains(focus))) return;
      close();
      if (focus && focus !== document.body) el.querySelector("button")?.focus();
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("click", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("click", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, [root, close]);
}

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

/** Where whatever drops from a menu button stands, and how it is raised and shown. */
export const DROPPED: CSSProperties = {
  position: "absolute",
  top: "calc(100% + 8px)",
  right: 0,
  borderRadius: 12,
  boxShadow: "0 12px 40px rgba(0, 0, 0, 0.45)",
  animation: "scaleIn 0.2s ease",
};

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
      style={{ ...DROPPED, width, ...fit, zIndex, padding: 8 }}
    >
      {children}
    </div>
  );
}
