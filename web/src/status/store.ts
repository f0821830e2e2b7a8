// One live status per catalog product, shared by the sidebar and the product
// card. The map is replaced on every change, so readers can compare identity.

import { useSyncExternalStore } from "react";

export type StatusMap = ReadonlyMap<string, string>;
type Listener = () => void;

let current: StatusMap = new Map();
const listeners = new Set<Listener>();

export function getSnapshot(): StatusMap {
  return current;
}

export function subscribe(listener: Listener): () => void {
  // A wrapper keeps two subscriptions of the same function apart.
  const entry: Listener = () => listener();
  listeners.add(entry);
  return () => {
    listeners.delete(entry);
  };
}

export function getStatus(id: string): string | undefined {
  return current.get(id);
}

export function setStatus(id: string, status: string): void {
  if (current.get(id) === status) return;
  const next = new Map(current);
  next.set(id, status);
  current = next;
  for (const listener of [...listeners]) listener();
}

export const StatusStore = { getSnapshot, subscribe, getStatus, setStatus };

/** The whole map; re-renders on every change. */
export function useStatusMap(): StatusMap {
  return useSyncExternalStore(subscribe, getSnapshot, getSnapshot);
}

/** The entry's live status: the stored one, else the given catalog status. */
export function useProductStatus(id: string, catalogStatus?: string): string | undefined {
  const map = useStatusMap();
  return map.get(id) ?? catalogStatus;
}
