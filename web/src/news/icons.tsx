import type { CSSProperties } from "react";
import { EntryIcon, ENTRY_ICON_NAMES, entryGlyph } from "../shared/EntryIcon";

/** The news glyph set: every entry glyph except "test". */
export function isNewsGlyph(name: string | undefined): boolean {
  return name !== undefined && name !== "test" && ENTRY_ICON_NAMES.includes(name);
}

/** Detail-card glyph: "test" and unknown names fall back to the circle. */
export function NewsIcon({ name }: { name: string }) {
  return <EntryIcon name={isNewsGlyph(name) ? name : undefined} size={26} />;
}

/** Slider-card glyph: "test" and unknown names leave the tile empty. */
export function SliderGlyph({ name }: { name: string }) {
  if (!isNewsGlyph(name)) return null;
  return (
    <svg width={20} height={20} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} data-glyph={name}>
      {entryGlyph(name)}
    </svg>
  );
}

export function MetaIcon({ name }: { name: string }) {
  let drawing;
  switch (name) {
    case "download":
      drawing = (
        <>
          <path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4" />
          <polyline points="7 10 12 15 17 10" />
          <line x1="12" y1="15" x2="12" y2="3" />
        </>
      );
      break;
    case "tag":
      drawing = (
        <>
          <path d="M20.59 13.41l-7.17 7.17a2 2 0 0 1-2.83 0L2 12V2h10l8.59 8.59a2 2 0 0 1 0 2.82z" />
          <line x1="7" y1="7" x2="7.01" y2="7" />
        </>
      );
      break;
    case "version":
      drawing = (
        <>
          <circle cx="12" cy="12" r="10" />
          <polyline points="12 6 12 12 16 14" />
        </>
      );
      break;
    default:
      drawing = <circle cx="12" cy="12" r="10" />;
  }
  return (
    <svg width={12} height={12} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} data-meta-icon={name}>
      {drawing}
    </svg>
  );
}

export type CornerPosition = "tl" | "tr" | "bl" | "br";

export function HoloCorner({ colorVar, position }: { colorVar: string; position: CornerPosition }) {
  const top = position[0] === "t";
  const left = position[1] === "l";
  const edge = `2px solid ${colorVar}`;
  const style: CSSProperties = {
    position: "absolute",
    width: 26,
    height: 26,
    zIndex: 6,
    pointerEvents: "none",
    animation: "holoCornerPulse 3.5s ease-in-out infinite",
    [top ? "top" : "bottom"]: 10,
    [left ? "left" : "right"]: 10,
    [top ? "borderTop" : "borderBottom"]: edge,
    [left ? "borderLeft" : "borderRight"]: edge,
    [`border${top ? "Top" : "Bottom"}${left ? "Left" : "Right"}Radius`]: 10,
  };
  return <div data-corner={position} style={style} />;
}
