// The catalog's lists for the page root. Without a catalog (no network and no fresh stored copy,
// or a body that is no catalog) the page asks again on a schedule of its own until one arrives.

import { useEffect, useState } from "react";
import { loadListsIfAny, type CatalogLists } from "./loader";

/** "loading" until the first answer; "missing" while no catalog could be had; "ready" once one came. */
export type CatalogState = "loading" | "missing" | "ready";

/** The waits after each load that found no catalog: 5, 10, 20 and 40 s, then every minute. */
export const LISTS_RETRY_MS = [5_000, 10_000, 20_000, 40_000, 60_000] as const;

export function retryDelay(misses: number): number {
  return LISTS_RETRY_MS[Math.min(misses, LISTS_RETRY_MS.length - 1)];
}

export type CatalogView = { state: "loading" | "missing"; lists?: undefined } | { state: "ready"; lists: CatalogLists };

export function useCatalogLists(load: () => Promise<CatalogLists | null> = loadListsIfAny): CatalogView {
  const [view, setView] = useState<CatalogView>({ state: "loading" });

  useEffect(() => {
    let alive = true;
    let misses = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // One load at a time: the next is planned only once this one has answered.
    const attempt = () => {
      void load()
        .catch(() => null)
        .then((lists) => {
          if (!alive) return;
          if (lists) {
            setView({ state: "ready", lists });
            return;
          }
          setView((v) => (v.state === "missing" ? v : { state: "missing" }));
          timer = setTimeout(attempt, retryDelay(misses++));
        });
    };
    attempt();
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [load]);

  return view;
}
