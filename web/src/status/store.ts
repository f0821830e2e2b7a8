// One live status per catalog product, shared by the sidebar and the product
// card. The map is replaced on every change, so readers can compare identity.

import { useCallback, useSyncExternalStore } from "react";

export type StatusMap = ReadonlyMap<string, string>;
type Listener = () => void;

let current: StatusMap = new Map();
const listeners = new Set<Listener>();
/** Listeners of one entry's status: a write wakes its own entry's readers, not every reader. */
const entryListeners = new Map<string, Set<Listener>>();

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

/** Calls the listener on every change of the entry's status, and only then. */
export function subscribeStatus(id: string, listener: Listener): () => void {
  const entry: Listener = () => listener();
  let own = entryListeners.get(id);
  if (!own) entryListeners.set(id, (own = new Set()));
  own.add(entry);
  return () => {
    own.delete(entry);
    if (own.size === 0 && entryListeners.get(id) === own) entryListeners.delete(id);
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
  for (const listener of [...(entryListeners.get(id) ?? [])]) listener();
  for (const listener of [...listeners]) listener();
}

export const StatusStore = { getSnapshot, subscribe, getStatus, setStatus };

/** The whole map; re-renders on every change. */
export function useStatusMap(): StatusMap {
  return useSyncExternalStore(subscribe, getSnapshot, getSnapshot);
}

/** The entry's live status: the stored one, else the given catalog status; re-renders when it changes. */
export function useProductStatus(id: string, catalogStatus?: string): string | undefined {
  const listen = useCallback((listener: Listener) => subscribeStatus(id, listener), [id]);
  const read = useCallback(() => current.get(id), [id]);
  return useSyncExternalStore(listen, read, read) ?? catalogStatus;
}
