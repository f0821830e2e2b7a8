export const THEMES = ["dark", "light", "minimal"] as const;
export type Theme = (typeof THEMES)[number];

/** The stored value counts only when it names a non-default theme exactly. */
export function themeFromStored(value: string | null | undefined): Theme {
  return value === "light" || value === "minimal" ? value : "dark";
}

export function nextTheme(theme: Theme): Theme {
  const i = THEMES.indexOf(theme);
  return THEMES[(i + 1) % THEMES.length];
}
