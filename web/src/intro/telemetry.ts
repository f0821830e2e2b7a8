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
