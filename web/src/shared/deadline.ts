// A wait with a bound: what a promise gives, or word that it took longer than the bound.

export const TIMED_OUT = Symbol("timed out");

/** The promise's value or failure, or TIMED_OUT once `ms` have passed first; the timer never outlives the wait. */
export function within<T>(promise: Promise<T>, ms: number): Promise<T | typeof TIMED_OUT> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => resolve(TIMED_OUT), ms);
    promise.then(
      (v) => (clearTimeout(timer), resolve(v)),
      (e: unknown) => (clearTimeout(timer), reject(e)),
    );
  });
}
