// Every browser-storage key of the page, and access that never throws: a
// missing or unreadable value means the default, a refused write is ignored.

export const CACHE_KEY = "korvelin-content-cache";
export const THEME_KEY = "korvelin-theme";
export const VOLUME_KEY = "korvelin-volume";
export const LANG_KEY = "korvelin-lang";
export const INSTALL_KEY = "korvelin-install";
export const TEMP_KEY = "korvelin-temp";
export const HIDDEN_SOLUTIONS_KEY = "korvelin-hidden-solutions";

export const STORAGE_KEYS = [
  CACHE_KEY,
  THEME_KEY,
  VOLUME_KEY,
  LANG_KEY,
  INSTALL_KEY,
  TEMP_KEY,
  HIDDEN_SOLUTIONS_KEY,
] as const;

export type StorageKey = (typeof STORAGE_KEYS)[number];

/** Defaults of the settings that the settings menu shows when nothing is stored. */
export const DEFAULT_VOLUME = "100";
export const DEFAULT_LANG = "ru";
export const DEFAULT_INSTALL_DIR = "%LOCALAPPDATA%KorvelinPrograms";
export const DEFAULT_TEMP_DIR = "%TEMP%";

/** The stored text, or null when absent or when storage cannot be read. */
export function readStorage(key: StorageKey): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores a text; false when storage refused it (the caller keeps its value in memory). */
export function writeStorage(key: StorageKey, value: string): boolean {
  try {
    window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** The parsed JSON value, or undefined when absent, unreadable or not JSON. */
export function readStoredJson(key: StorageKey): unknown {
  const text = readStorage(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function writeStoredJson(key: StorageKey, value: unknown): boolean {
  return writeStorage(key, JSON.stringify(value));
}
