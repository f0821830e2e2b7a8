// Fine horizontal line textures as one small tile repeated, not as a repeating gradient:
// the web view resamples a repeating gradient of a few pixels into soft wide bands, which
// the light themes show as grey stripes; a tile of whole pixels stays a 1 px line.

/** A `background` of `color` lines 1 px high every `period` px; `offset` is the line's
    distance from the tile's bottom edge. */
export function scanLines(color: string, period: number, offset: number): string {
  const top = offset + 1;
  return (
    `linear-gradient(0deg, transparent ${offset}px, ${color} ${offset}px, ${color} ${top}px, transparent ${top}px)` +
    ` 0 0 / 100% ${period}px repeat`
  );
}
