// One live status per catalog product, shared by the sidebar and the product
// card. The map a reader gets is never changed: after a change it gets a new
// one, so readers can compare identity.

import { useCallback, useSyncExternalStore } from "react";
import { createListeners, type Listener, type Listeners } from "../shared/listeners";

export type StatusMap = ReadonlyMap<string, string>;

/** The statuses as they stand; written in place, never handed out. */
const statuses = new Map<string, string>();
/** The map last handed out, while no change has come since; copied afresh only when asked after one. */
let snapshot: StatusMap | null = new Map();
const listeners = createListeners();
/** Listeners of one entry's status: a write wakes its own entry's readers, not every reader. */
const entryListeners = new Map<string, Listeners>();

export function getSnapshot(): StatusMap {
  // A copy at each write made the start-up check of n products cost n² entries.
  if (snapshot === null) snapshot = new Map(statuses);
  return snapshot;
}

export function subscribe(listener: Listener): () => void {
  return listeners.subscribe(listener);
}

/** Calls the listener on every change of the entry's status, and only then. */
export function subscribeStatus(id: string, listener: Listener): () => void {
  let own = entryListeners.get(id);
  if (!own) entryListeners.set(id, (own = createListeners()));
  const unsubscribe = own.subscribe(listener);
  return () => {
    unsubscribe();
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
  entryListeners.get(id)?.notify();
  listeners.notify();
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
