// Rows that act on a click and are not buttons: reached by Tab, worked by Enter or Space as a button is.
import type { KeyboardEvent } from "react";

/** Keyboard properties for an element whose click does `act`. */
export function pressable(act: () => void) {
  return {
    tabIndex: 0,
    onKeyDown: (e: KeyboardEvent<HTMLElement>) => {
      if (e.target !== e.currentTarget || e.altKey || e.ctrlKey || e.metaKey) return;
      if (e.key !== "Enter" && e.key !== " ") return;
      // Space would otherwise scroll the pane the row is in.
      e.preventDefault();
      act();
    },
  };
}
