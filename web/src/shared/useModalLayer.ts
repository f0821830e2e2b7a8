// A layer that holds the keyboard while it is shown: the update overlay, the feedback dialog.

import { useLayoutEffect, type RefObject } from "react";

const TABBABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(", ");

/** Makes everything in the document outside `layer` inert; gives back what undoes it. */
export function inertOutside(layer: Element): () => void {
  const changed: Element[] = [];
  for (let node = layer; node !== document.body && node.parentElement; node = node.parentElement) {
    for (const sibling of node.parentElement.children) {
      // What is inert already (a layer beneath) stays so when this one goes.
      if (sibling === node || sibling.hasAttribute("inert")) continue;
      sibling.setAttribute("inert", "");
      changed.push(sibling);
    }
  }
  return () => {
    for (const el of changed) el.removeAttribute("inert");
  };
}

/** Tab and Shift+Tab go round the layer's own controls instead of leaving it. */
function cycleTab(layer: HTMLElement, e: KeyboardEvent): void {
  if (e.key !== "Tab") return;
  const items = [...layer.querySelectorAll<HTMLElement>(TABBABLE)].filter((el) => el.getClientRects().length > 0);
  const at = document.activeElement;
  const inside = at instanceof Node && layer.contains(at);
  if (items.length === 0) {
    e.preventDefault();
    layer.focus({ preventScroll: true });
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  if (e.shiftKey && (!inside || at === first || at === layer)) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (!inside || at === last)) {
    e.preventDefault();
    first.focus();
  }
}

/**
 * While the element of `ref` is mounted, the rest of the page is inert, the focus starts on the
 * element (give it tabIndex -1) and Tab cycles inside it.
 */
export function useModalLayer(ref: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const layer = ref.current;
    if (!layer) return;
    const restore = inertOutside(layer);
    layer.focus({ preventScroll: true });
    const onKey = (e: KeyboardEvent) => cycleTab(layer, e);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      restore();
    };
  }, [ref]);
}
