/** The theme colour an entry's accentColor names, and its translucent tint. */
export function accentVar(name: string): string {
  return `var(--${name})`;
}

export function accentTint(name: string, alpha: number): string {
  return `rgba(var(--${name}-rgb), ${alpha})`;
}
