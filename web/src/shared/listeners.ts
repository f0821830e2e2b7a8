// The listeners of an external store (useSyncExternalStore): who subscribed, and waking them
// after a change.

export type Listener = () => void;

export interface Listeners {
  /** Adds a listener; the function given back removes it, and only it. */
  subscribe(listener: Listener): () => void;
  /** Calls every listener subscribed when the call begins. */
  notify(): void;
  readonly size: number;
}

export function createListeners(): Listeners {
  const listeners = new Set<Listener>();
  return {
    subscribe(listener: Listener): () => void {
      // A wrapper keeps two subscriptions of the same function apart.
      const entry: Listener = () => listener();
      listeners.add(entry);
      return () => {
        listeners.delete(entry);
      };
    },
    notify(): void {
      for (const listener of [...listeners]) listener();
    },
    get size(): number {
      return listeners.size;
    },
  };
}
