// One live status per catalog product, shared by the sidebar and the product
// card. The map a reader gets is never changed: after a change it gets a new
// one, so readers can compare identity.

import { useCallback, useSyncExternalStore } from "react";

export type StatusMap = ReadonlyMap<string, string>;
type Listener = () => void;

/** The statuses as they stand; written in place, never handed out. */
const statuses = new Map<string, string>();
/** The map last handed out, while no change has come since; copied afresh only when asked after one. */
let snapshot: StatusMap | null = new Map();
const listeners = new Set<Listener>();
/** Listeners of one entry's status: a write wakes its own entry's readers, not every reader. */
const entryListeners = new Map<string, Set<Listener>>();

export function getSnapshot(): StatusMap {
  // A copy at each write made the start-up check of n products cost n² entries.
  if (snapshot === null) snapshot = new Map(statuses);
  return snapshot;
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
  return statuses.get(id);
}

export function setStatus(id: string, status: string): void {
  if (statuses.get(id) === status) return;
  statuses.set(id, status);
  snapshot = null;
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
  const read = useCallback(() => statuses.get(id), [id]);
  return useSyncExternalStore(listen, read, read) ?? catalogStatus;
}
