// The catalog's principal product: the first product of the built-in catalog.
export const DEFAULT_ENTRY_ID = "nexus-guard";
