// The window's close button: in the title bar, and on the update overlay, which covers the title bar.

import type { CSSProperties, MouseEvent as ReactMouseEvent } from "react";
import { useWindowControls } from "../shell/windowControls";

const closeHover = (e: ReactMouseEvent<HTMLButtonElement>, on: boolean) => {
  const s = e.currentTarget.style;
  s.background = on ? "var(--accent-2)" : "transparent";
  s.color = on ? "var(--bg-void)" : "var(--accent-2)";
  s.boxShadow = on ? "0 0 16px rgba(var(--accent-2-rgb), 0.5)" : "none";
};

export function CloseWindowButton({ style, testId }: { style?: CSSProperties; testId?: string }) {
  const { close } = useWindowControls();
  return (
    <button type="button" title="Закрыть" aria-label="Закрыть" data-testid={testId} className="square-button" onClick={() => void close()}
      onMouseEnter={(e) => closeHover(e, true)} onMouseLeave={(e) => closeHover(e, false)}
      style={{
        background: "transparent",
        transition: "all 0.2s ease",
        flexShrink: 0,
        border: "1px solid rgba(255, 0, 85, 0.3)",
        color: "var(--accent-2)",
        ...style,
      }}>
      <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.4" strokeLinecap="round">
        <line x1="6" y1="6" x2="18" y2="18" />
        <line x1="18" y1="6" x2="6" y2="18" />
      </svg>
    </button>
  );
}
