// The news of the selected entry, asked from the catalog afresh on every switch. An answer
// counts only while its entry is still the selected one: the news of an entry that was left
// never stand under another, however late they come.

import { useEffect, useRef, useState } from "react";
import { loadNews } from "../catalog/loader";
import type { NewsItem } from "../catalog/types";
import type { CatalogState } from "../catalog/useCatalogLists";

/** The entry's news, or undefined until they have come. */
export function useEntryNews(entryId: string, catalog: CatalogState): NewsItem[] | undefined {
  const [answer, setAnswer] = useState<{ entryId: string; items: NewsItem[] } | null>(null);

  // A catalog that comes after the page had none: the entry's news are asked again.
  const [round, setRound] = useState(0);
  const seen = useRef(catalog);
  useEffect(() => {
    if (seen.current === "missing" && catalog === "ready") setRound((r) => r + 1);
    seen.current = catalog;
  }, [catalog]);

  useEffect(() => {
    let selected = true;
    loadNews(entryId).then(
      (items) => {
        if (selected) setAnswer({ entryId, items });
      },
      () => {
        // A catalog without its news object: the entry keeps what it shows, or has none.
        if (selected) setAnswer((shown) => (shown?.entryId === entryId ? shown : { entryId, items: [] }));
      },
    );
    return () => {
      selected = false;
    };
  }, [entryId, round]);

  return answer?.entryId === entryId ? answer.items : undefined;
}
