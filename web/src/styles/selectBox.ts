// The look of a selection box: the field's own background instead of the system's light
// button, with a chevron in place of the one that goes with the system look.
import type { CSSProperties } from "react";

// A mid grey that reads on the dark field and on the paper of the light themes alike.
const CHEVRON =
  "url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='10' height='6' viewBox='0 0 10 6'%3E" +
  "%3Cpath d='M1 1l4 4 4-4' fill='none' stroke='%238b93a6' stroke-width='1.5' stroke-linecap='round'/%3E%3C/svg%3E\")";

/** A field style turned into a selection box of the same field colour. */
export function selectBox(field: CSSProperties): CSSProperties {
  return {
    ...field,
    cursor: "pointer",
    appearance: "none",
    WebkitAppearance: "none",
    background: `${String(field.background ?? "var(--bg-void)")} ${CHEVRON} no-repeat right 9px center`,
    paddingRight: 26,
  };
}
