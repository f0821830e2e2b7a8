/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Origin of every vendor address (site, forum, form, catalog, probe). */
  readonly VITE_VENDOR_ORIGIN?: string;
  /** Overrides the catalog address only; the probe stays on the vendor origin. */
  readonly VITE_CONTENT_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
