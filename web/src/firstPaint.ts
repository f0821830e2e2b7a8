// Whether the page has been drawn once. What its first frame never shows (the frame under the
// intro, images still on their way) is built after that, so that the first frame waits for none of it.

import { useLayoutEffect, useState } from "react";

/**
 * Frame callbacks wait while the view is off the screen, and a reload's first frame may wait on
 * the one before it: after this long the page goes on without the drawing. The update overlay
 * ends 900 ms after its check at the soonest, so whatever this holds back is built by then.
 */
export const FIRST_PAINT_WAIT_MS = 300;

export function usePaintedOnce(): boolean {
  const [painted, setPainted] = useState(false);
  // Asked for while the page's first version is committed, so that its first frame is the one.
  useLayoutEffect(() => {
    const done = () => setPainted(true);
    let afterFrame: ReturnType<typeof setTimeout> | undefined;
    // A frame callback runs before its frame is drawn; a task queued from it runs after.
    const frame = requestAnimationFrame(() => {
      afterFrame = setTimeout(done, 0);
    });
    const latest = setTimeout(done, FIRST_PAINT_WAIT_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(afterFrame);
      clearTimeout(latest);
    };
  }, []);
  return painted;
}
