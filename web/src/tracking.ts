import { invoke, isInShell } from "./shell/bridge";

export type ClickKind = "link" | "banner";

/** Reports a link or banner click to the vendor; nobody waits, failures are ignored. */
export function trackClick(kind: ClickKind, id: string): void {
  if (!isInShell() || !id) return;
  invoke("track_click", { id, kind }).catch(() => {});
}
