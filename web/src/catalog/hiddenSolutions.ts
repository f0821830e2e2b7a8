import { HIDDEN_SOLUTIONS_KEY, readStoredJson, writeStoredJson } from "../storage";

/** Only an array counts; anything else stored means nothing is hidden. */
export function parseHiddenSolutions(value: unknown): string[] {
  return Array.isArray(value) ? (value as string[]) : [];
}

export function readHiddenSolutions(): string[] {
  return parseHiddenSolutions(readStoredJson(HIDDEN_SOLUTIONS_KEY));
}

/** Removes the id when hidden, else appends it; the others keep their order. */
export function toggleHidden(hidden: string[], id: string): string[] {
  return hidden.includes(id) ? hidden.filter((h) => h !== id) : [...hidden, id];
}

export function storeHiddenSolutions(hidden: string[]): void {
  writeStoredJson(HIDDEN_SOLUTIONS_KEY, hidden);
}
