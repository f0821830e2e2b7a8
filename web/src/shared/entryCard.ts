// The look a product card and a link card share: the row, the icon tile and the action button's type.

import type { CSSProperties } from "react";
import { accentTint, accentVar } from "./accent";

export const ENTRY_CARD: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 16,
  padding: "14px 18px",
  background: "var(--bg-panel)",
  border: "1px solid var(--border)",
  borderRadius: 12,
  flexShrink: 0,
};

export function entryIconTile(accent: string): CSSProperties {
  return {
    width: 48,
    height: 48,
    flexShrink: 0,
    borderRadius: 10,
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    background: "linear-gradient(135deg, var(--bg-elevated), var(--bg-deep))",
    border: `1px solid ${accentTint(accent, 0.3)}`,
    color: accentVar(accent),
  };
}

export const ENTRY_ACTION: CSSProperties = {
  flexShrink: 0,
  fontFamily: "var(--font-display)",
  fontSize: 12,
  fontWeight: 700,
  textTransform: "uppercase",
  letterSpacing: "0.12em",
  padding: "12px 28px",
  borderRadius: 8,
  whiteSpace: "nowrap",
  // Only the hover eases. An eased opacity puts the button on a layer of its own for the fade,
  // which WebKit drew blank, or at its old place, while the layer was new: busy dims at once.
  transition: "background 0.25s ease, box-shadow 0.25s ease",
};

/** The action button of an entry that cannot act yet. */
export const ENTRY_ACTION_OFF: CSSProperties = {
  color: "var(--text-mute)",
  border: "1px solid var(--text-mute)",
  background: "rgba(var(--text-mute-rgb), 0.06)",
};
