import { invoke, isInShell } from "./bridge";

/** Opens an address in the user's browser; never fails toward the caller. */
export async function openExternal(url: string): Promise<void> {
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
