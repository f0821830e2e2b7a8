// Whether a pane that scrolls with its scroll bar hidden has text below its lower edge:
// the pane then fades out at the bottom, so that a cut line reads as "more below".
import { useEffect, useState, type RefObject } from "react";

export function useMoreBelow(ref: RefObject<HTMLElement | null>): boolean {
  const [more, setMore] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const check = () => setMore(el.scrollTop + el.clientHeight < el.scrollHeight - 1);
    check();
    el.addEventListener("scroll", check, { passive: true });
    // The text grows while it is revealed and the pane follows the window's size.
    const sizes = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(check);
    sizes?.observe(el);
    for (const child of Array.from(el.children)) sizes?.observe(child);
    return () => {
      el.removeEventListener("scroll", check);
      sizes?.disconnect();
    };
  });
  return more;
}

export const FADE_AT_BOTTOM = "linear-gradient(to bottom, #000 calc(100% - 36px), transparent)";
