import type { CatalogEntry } from "../../src/catalog/types";

/** A product entry of the catalog with the fields a test does not care about filled in. */
export function entry(patch: Partial<CatalogEntry>): CatalogEntry {
  return {
    id: "p",
    name: "P",
    description: "",
    version: "2.0.0",
    icon: "shield",
    category: "product",
    status: "available",
    accentColor: "accent",
    ...patch,
  };
}
