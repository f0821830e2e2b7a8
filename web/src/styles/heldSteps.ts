// Slow motions that change only when one of their pixels does, in a form both engines run on
// their compositor. A step-timed animation would draw the same pictures, but WebKit runs no
// step-timed animation there: it plays it on the page's thread, and every change it commits
// from there makes the web view's frames dearer for as long as anything else moves. Between two
// equal key frames a linear animation stands still, and a compositor that finds nothing changed
// draws nothing; so each step is a value held over its share of the cycle, then a move to the
// next one too short for a frame to catch.

/** How long the move from one held value to the next lasts, as a share of the cycle. */
const MOVE = 1e-6;

/** One key frame: where in the cycle (0 to 1) and its declarations. */
export type Keyframe = readonly [offset: number, declarations: string];

/**
 * Key frames that hold each point's declarations from its offset until just before the next
 * point's, and the last point's at its offset; what steps at those points would draw.
 */
export function held(points: readonly Keyframe[]): Keyframe[] {
  const frames: Keyframe[] = [];
  points.forEach(([offset, declarations], i) => {
    frames.push([offset, declarations]);
    if (i + 1 < points.length) frames.push([points[i + 1][0] - MOVE, declarations]);
  });
  return frames;
}

/**
 * The key frames of `n` steps over the part of the cycle from `from` to `to`: value(k) from the
 * k-th step's start until just before the next, value(n) at `to`; what steps(n) draws there.
 */
export function heldSteps(n: number, value: (k: number) => string, from = 0, to = 1): Keyframe[] {
  return held(Array.from({ length: n + 1 }, (_, k) => [from + ((to - from) * k) / n, value(k)] as const));
}

/** A number as CSS writes it, without the float's noise in its last digits. */
export function num(x: number, digits = 6): string {
  const scale = 10 ** digits;
  return String(Math.round(x * scale) / scale);
}

/** An @keyframes rule; key frames at one offset share one block (the rule orders them itself). */
export function keyframesRule(name: string, frames: readonly Keyframe[]): string {
  const blocks: string[] = [];
  const at = new Map<string, number>();
  for (const [offset, declarations] of frames) {
    // Rounded down: at the very moment of a step its value already holds.
    const key = String(Math.floor(offset * 1e10 + 1e-4) / 1e8);
    const i = at.get(key);
    if (i === undefined) {
      at.set(key, blocks.length);
      blocks.push(declarations);
    } else blocks[i] += `;${declarations}`;
  }
  const keys = [...at.keys()];
  return `@keyframes ${name}{${blocks.map((d, i) => `${keys[i]}%{${d}}`).join("")}}`;
}
