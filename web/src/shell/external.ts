import { invoke, isInShell } from "./bridge";

/**
 * The web address a text names, as the browser's address parser reads it, or null. Only http and
 * https leave the page (javascript:, data:, file: and relative texts stay inert), and no address
 * with a user name or password (its host is not the one it seems to name). The parsed form is what
 * travels: it always starts with "http://" or "https://" in small letters and holds no NUL or
 * other control character, which is the host's rule for open_url, so what the page counts as an
 * address is what the host opens.
 */
export function webAddressOf(text: string): string | null {
  let u: URL;
  try {
    u = new URL(text);
  } catch {
    return null;
  }
  if (u.protocol !== "http:" && u.protocol !== "https:") return null;
  if (u.username !== "" || u.password !== "") return null;
  return u.href;
}

export const isWebAddress = (text: string): boolean => webAddressOf(text) !== null;

/** Opens a web address in the user's browser; anything else is dropped. Never fails toward the caller. */
export async function openExternal(text: string): Promise<void> {
  // Catalog addresses reach here from news, banners and link cards: one rule for all of them.
  const url = webAddressOf(text);
  if (url === null) return;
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
