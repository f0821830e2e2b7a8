/** The seven colour tokens that a catalog's accentColor may name. */
const ACCENT_NAMES: readonly string[] = [
  "accent",
  "accent-2",
  "accent-3",
  "accent-warm",
  "accent-hot",
  "accent-gold",
  "accent-blue",
];

// No theme defines this token: a declaration that refers to it takes no effect,
// so any other name leaves the colours unset and never becomes style text.
const UNSET = "no-accent";

function tokenOf(name: string): string {
  return ACCENT_NAMES.includes(name) ? name : UNSET;
}

/** The theme colour an entry's accentColor names, and its translucent tint. */
export function accentVar(name: string): string {
  return `var(--${tokenOf(name)})`;
}

export function accentTint(name: string, alpha: number): string {
  return `rgba(var(--${tokenOf(name)}-rgb), ${alpha})`;
}
