// Every vendor address of the page comes from one build setting, so that a
// deployment (or the local demo server) moves all of them at once.

const DEFAULT_VENDOR_ORIGIN = "https://korvelin.example";

export const VENDOR_ORIGIN: string = (import.meta.env.VITE_VENDOR_ORIGIN || DEFAULT_VENDOR_ORIGIN).replace(/\/+$/, "");

/** The vendor's site root: the origin with no path. */
export const VENDOR_SITE_URL = VENDOR_ORIGIN;
export const VENDOR_FORUM_URL = `${VENDOR_ORIGIN}/forum/index.php`;
export const VENDOR_FORM_URL = `${VENDOR_ORIGIN}/launcher/forma.html`;
export const VENDOR_CATALOG_URL = `${VENDOR_ORIGIN}/download/content.json`;

/** The footer's reachability target: fixed to the vendor path, not moved by VITE_CONTENT_URL. */
export const PROBE_TARGET = VENDOR_CATALOG_URL;

/** The catalog address the loader uses. */
export const CONTENT_URL: string = import.meta.env.VITE_CONTENT_URL || VENDOR_CATALOG_URL;
