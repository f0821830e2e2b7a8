/** One step of the chart's random walk, kept inside lo..hi. */
export function walkStep(v: number, lo = 14, hi = 66): number {
  const next = v + (Math.random() - 0.5) * 14;
  return Math.min(hi, Math.max(lo, next));
}

/** n successive walk values starting from 40 (the start itself is not included). */
export function walkSeries(n: number): number[] {
  const out: number[] = [];
  let v = 40;
  for (let i = 0; i < n; i++) {
    v = walkStep(v);
    out.push(v);
  }
  return out;
}

export function chartX(i: number, n: number): number {
  return (i / (n - 1)) * 200;
}

/** Key frames that carry a dot through the points at one speed: each point's offset is the share
    of the line's length travelled to reach it. A point is given in the chart's own units and the
    dot's box is `size` of those units, so each translation is a share of the box: the compositor
    moves the box without a repaint, whatever size the chart is drawn at. */
export function pacedKeyframes(points: readonly (readonly [number, number])[], size: readonly [number, number]): Keyframe[] {
  const at = [0];
  for (let i = 1; i < points.length; i++) {
    const [x0, y0] = points[i - 1];
    const [x1, y1] = points[i];
    at.push(at[i - 1] + Math.hypot(x1 - x0, y1 - y0));
  }
  const total = at[at.length - 1] || 1;
  const [w, h] = size;
  return points.map(([x, y], i) => ({ transform: `translate(${(x / w) * 100}%, ${(y / h) * 100}%)`, offset: at[i] / total }));
}
