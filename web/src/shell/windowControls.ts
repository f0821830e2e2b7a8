import { useMemo } from "react";
import { invoke, isInShell, startDragging } from "./bridge";

export interface WindowControls {
  minimize: () => Promise<void>;
  toggleMaximize: () => Promise<void>;
  close: () => Promise<void>;
  startDragging: () => Promise<void>;
}

// Outside the launcher there is no window to move; failures only reach the console.
function guarded(run: () => Promise<unknown>, failure: string): () => Promise<void> {
  return async () => {
    if (!isInShell()) return;
    try {
      await run();
    } catch (err) {
      console.error(failure, err);
    }
  };
}

export function windowControls(): WindowControls {
  return {
    minimize: guarded(() => invoke("minimize_window"), "Failed to minimize:"),
    toggleMaximize: guarded(() => invoke("toggle_maximize"), "Failed to toggle maximize:"),
    close: guarded(() => invoke("close_window"), "Failed to close:"),
    startDragging: guarded(() => startDragging(), "Failed to start dragging:"),
  };
}

export function useWindowControls(): WindowControls {
  return useMemo(windowControls, []);
}
