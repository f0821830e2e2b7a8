// Whatever still fails to render below the title bar stays below it: the
// window has no frame of its own, so the bar's controls must outlive it.

import { Component, type ErrorInfo, type ReactNode } from "react";
import { ENTRY_ACTION } from "../shared/entryCard";

interface State {
  failed: boolean;
}

export class FrameBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("Render failed:", error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div
        data-testid="frame-failure"
        role="alert"
        style={{ flex: 1, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 16 }}
      >
        <span style={{ color: "var(--text-dim)", fontSize: 13 }}>Не удалось показать содержимое окна.</span>
        <button
          type="button"
          onClick={() => window.location.reload()}
          style={{
            ...ENTRY_ACTION,
            cursor: "pointer",
            color: "var(--accent)",
            border: "1px solid var(--accent)",
            background: "rgba(var(--accent-rgb), 0.15)",
          }}
        >
          Перезагрузить
        </button>
      </div>
    );
  }
}
