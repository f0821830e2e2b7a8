import type { CatalogEntry } from "../catalog/types";
import { linkPathOf } from "../status/downloadTarget";

export type InstallKind = "portable-exe" | "archive" | "installer";

/** How a downloaded link is put in place: saved as the program itself, unpacked, or run. */
export function installKindOf(product: Pick<CatalogEntry, "portable">, link: string): InstallKind {
  // By the file the link saves, which ends before a query or a fragment (signed links carry one).
  const lower = linkPathOf(link).toLowerCase();
  if (product.portable === true && lower.endsWith(".exe")) return "portable-exe";
  if (lower.endsWith(".zip")) return "archive";
  return "installer";
}

/** The saved file's path from download_product's "Скачан: <path>" answer; empty when there is none. */
export function downloadedFileOf(message: string): string {
  return message.replace("Скачан:", "").trim();
}

export function shortcutNameOf(product: Pick<CatalogEntry, "shortcutName" | "name">): string {
  return product.shortcutName || product.name;
}

export function exeNameOf(product: Pick<CatalogEntry, "shortcutName" | "executable" | "name">): string {
  return product.shortcutName || product.executable || product.name.toLowerCase();
}

export function executableArg(product: Pick<CatalogEntry, "executable">): string | null {
  return product.executable ? product.executable : null;
}

export const STATUS_LABELS: Readonly<Record<string, string>> = {
  available: "НЕ УСТАНОВЛЕНА",
  "update-available": "ЕСТЬ ОБНОВЛЕНИЕ",
  installed: "АКТИВИРОВАНА",
  "in-dev": "В РАЗРАБОТКЕ",
  launching: "ЗАПУСК...",
  updating: "УСТАНОВКА...",
};

const BUTTON_LABELS: Readonly<Record<string, string>> = {
  available: "СКАЧАТЬ",
  "update-available": "ОБНОВИТЬ",
  installed: "ЗАПУСТИТЬ",
  "in-dev": "СКОРО",
};

export function badgeLabel(status: string): string {
  return Object.hasOwn(STATUS_LABELS, status) ? STATUS_LABELS[status] : status;
}

export function buttonLabel(status: string, busy: boolean, waiting = false): string {
  if (busy && waiting) return "ОЖИДАНИЕ...";
  if (busy) return status === "launching" ? "ЗАПУСК..." : "ЗАГРУЗКА...";
  return Object.hasOwn(BUTTON_LABELS, status) ? BUTTON_LABELS[status] : "...";
}

/** The icon names that the product card draws; others leave its tile empty. */
export const PRODUCT_ICONS: ReadonlySet<string> = new Set(["shield", "tasks", "media", "calendar", "globe", "send", "bot", "cart"]);
