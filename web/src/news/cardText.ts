import type { NewsItem } from "../catalog/types";

export const CARD_TEXT_LIMIT = 110;
export const CARD_TEXT_CUT = 107;

/** The slider card's text: the summary, else the description cut past 110 code units. */
export function cardText(item: Pick<NewsItem, "summary" | "description">): string {
  if (item.summary) return item.summary;
  const d = item.description ?? "";
  return d.length > CARD_TEXT_LIMIT ? d.slice(0, CARD_TEXT_CUT) + "\u2026" : d;
}
