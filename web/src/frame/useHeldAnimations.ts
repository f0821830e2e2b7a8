import { useLayoutEffect, type RefObject } from "react";

/**
 * While `held`, the endless animations inside `ref` keep still: the layer is covered and nothing of
 * it is seen. Finite ones (entries, the load bar) still run out, so the layer looks the same once
 * uncovered as if it had run all along.
 */
export function useHeldAnimations(ref: RefObject<HTMLElement | null>, held: boolean): void {
  // A layout effect: the watch ends in the same commit that uncovers the layer, before the
  // uncovering starts any transition that the watch could catch.
  useLayoutEffect(() => {
    const root = ref.current;
    if (!held || !root || typeof root.getAnimations !== "function") return;
    const paused = new Set<Animation>();
    const hold = () => {
      for (const a of root.getAnimations({ subtree: true })) {
        // Key-frame animations only: transitions always end by themselves.
        if (a instanceof CSSAnimation && a.playState === "running" && a.effect?.getTiming().iterations === Infinity) {
          a.pause();
          paused.add(a);
        }
      }
    };
    hold();
    // Elements and animations that appear later (the catalog arriving, a new selection) are held too.
    const watch = new MutationObserver(hold);
    watch.observe(root, { subtree: true, childList: true, attributes: true, attributeFilter: ["style", "class"] });
    return () => {
      watch.disconnect();
      for (const a of paused) if (a.playState === "paused") a.play();
    };
  }, [ref, held]);
}
