import { invoke, isInShell } from "./bridge";

/** Only web addresses leave the page; anything else (javascript:, data:, file:, relative) stays inert. */
export function isWebAddress(url: string): boolean {
  try {
    const u = new URL(url);
    return u.protocol === "http:" || u.protocol === "https:";
  } catch {
    return false;
  }
}

/** Opens a web address in the user's browser; anything else is dropped. Never fails toward the caller. */
export async function openExternal(url: string): Promise<void> {
  // Catalog addresses reach here from news, banners and link cards: one rule for all of them.
  if (!isWebAddress(url)) return;
  if (isInShell()) {
    try {
      await invoke("open_url", { url });
    } catch (err) {
      console.error("Failed to open URL:", err);
    }
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

interface PressEvent {
  button: number;
  preventDefault(): void;
}

/**
 * Press handlers for an anchor to an address. The anchor's own navigation never
 * runs (a middle click would open a window of the page's own): the primary and
 * the middle button open the address through openExternal, other buttons nothing.
 */
export function linkPressHandlers(url: string): { onClick: (e: PressEvent) => void; onAuxClick: (e: PressEvent) => void } {
  return {
    onClick: (e) => {
      e.preventDefault();
      void openExternal(url);
    },
    onAuxClick: (e) => {
      e.preventDefault();
      if (e.button === 1) void openExternal(url);
    },
  };
}
