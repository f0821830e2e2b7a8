import { renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// A recording stand-in for the browser's audio engine: gain ramps and oscillator times.
class FakeParam {
  events: [string, number, number][] = [];
  setValueAtTime(v: number, t: number) {
    this.events.push(["set", v, t]);
  }
  exponentialRampToValueAtTime(v: number, t: number) {
    this.events.push(["ramp", v, t]);
  }
}
const made: FakeContext[] = [];
class FakeContext {
  /** A context made outside a user gesture starts suspended. */
  static startState: AudioContextState = "running";
  state: AudioContextState = FakeContext.startState;
  resumes = 0;
  currentTime = 1;
  destination = {};
  gains: FakeParam[] = [];
  oscillators: { type: string; frequency: FakeParam; start: number; stop: number }[] = [];
  constructor() {
    made.push(this);
  }
  resume() {
    this.resumes++;
    this.state = "running";
    return Promise.resolve();
  }
  close() {
    this.state = "closed";
    return Promise.resolve();
  }
  createOscillator() {
    const o = { type: "", frequency: new FakeParam(), start: -1, stop: -1, connect: () => {} };
    const rec = {
      get type() { return o.type; }, frequency: o.frequency,
      get start() { return o.start; }, get stop() { return o.stop; },
    };
    this.oscillators.push(rec as never);
    return {
      set type(v: string) { o.type = v; },
      frequency: o.frequency,
      connect: () => {},
      start: (t: number) => (o.start = t),
      stop: (t: number) => (o.stop = t),
    };
  }
  createGain() {
    const gain = new FakeParam();
    this.gains.push(gain);
    return { gain, connect: () => {} };
  }
}

type Module = typeof import("../../src/sounds/useSounds");
async function freshModule(storedVolume?: string): Promise<Module> {
  vi.resetModules();
  localStorage.clear();
  if (storedVolume !== undefined) localStorage.setItem("korvelin-volume", storedVolume);
  return import("../../src/sounds/useSounds");
}
const peaks = (ctx: FakeContext) => ctx.gains.map((g) => g.events[1][1]);

beforeEach(() => {
  made.length = 0;
  FakeContext.startState = "running";
  (window as unknown as { AudioContext: unknown }).AudioContext = FakeContext;
});

describe("sound cues", () => {
  it("stay silent, without an audio context, until enabled", async () => {
    const m = await freshModule();
    const { result } = renderHook(() => m.useSounds());
    result.current.click();
    expect(made).toHaveLength(0);
    m.enableSounds();
    result.current.click();
    expect(made).toHaveLength(1);
    expect(peaks(made[0])).toEqual([0.06, 0.04]);
  });

  it.each([
    ["50", 0.5],
    ["150", 1],
    ["abc", 1],
  ])("a stored volume %j scales the peaks by %s", async (stored, factor) => {
    const m = await freshModule(stored);
    m.enableSounds();
    const { result } = renderHook(() => m.useSounds());
    result.current.click();
    expect(peaks(made[0])[0]).toBeCloseTo(0.06 * factor);
  });

  it.each([["0"], ["-20"], [""]])("a stored volume %j is silence with no audio context", async (stored) => {
    const m = await freshModule(stored);
    m.enableSounds();
    const { result } = renderHook(() => m.useSounds());
    result.current.success();
    expect(m.getVolume()).toBe(0);
    expect(made).toHaveLength(0);
  });

  it("reads storage once; later changes come only through setVolume", async () => {
    const m = await freshModule("100");
    m.enableSounds();
    const { result } = renderHook(() => m.useSounds());
    result.current.hover();
    localStorage.setItem("korvelin-volume", "10");
    result.current.hover();
    m.setVolume(25);
    result.current.hover();
    expect(peaks(made[0])).toEqual([0.02, 0.02, 0.005]);
  });

  it("success spans 0.34 s and each tone ramps as given; the components share the page's context", async () => {
    const m = await freshModule();
    m.enableSounds();
    const a = renderHook(() => m.useSounds());
    const b = renderHook(() => m.useSounds());
    const first = a.result.current;
    a.rerender();
    expect(a.result.current).toBe(first);
    a.result.current.success();
    b.result.current.error();
    expect(made).toHaveLength(1);
    const ctx = made[0];
    ctx.oscillators.slice(0, 3).forEach((o, i) => expect(o.start).toBeCloseTo([1, 1.08, 1.16][i]));
    expect(ctx.oscillators[2].stop).toBeCloseTo(1.16 + 0.18 + 0.02);
    const expected = [
      ["set", 0.0001, 1.16],
      ["ramp", 0.05, 1.165],
      ["ramp", 0.0001, 1.34],
    ] as const;
    ctx.gains[2].events.forEach(([kind, v, t], i) => {
      expect(kind).toBe(expected[i][0]);
      expect(v).toBeCloseTo(expected[i][1]);
      expect(t).toBeCloseTo(expected[i][2]);
    });
    expect(made[0].oscillators[3].type).toBe("sawtooth");
    expect(made[0].oscillators[3].frequency.events).toEqual([
      ["set", 220, 1],
      ["ramp", 110, 1.25],
    ]);
  });

  it("a context that starts suspended is resumed at its first tone, a running one is left alone", async () => {
    const m = await freshModule();
    m.enableSounds();
    FakeContext.startState = "suspended";
    const suspended = renderHook(() => m.useSounds());
    suspended.result.current.click();
    expect([made[0].state, made[0].resumes]).toEqual(["running", 1]);
    suspended.result.current.click();
    expect(made[0].resumes).toBe(1);
  });

  it("eleven rows hovered twice, some gone in between, play through one context that stays open", async () => {
    const m = await freshModule();
    m.enableSounds();
    const rows = Array.from({ length: 11 }, () => renderHook(() => m.useSounds()));
    for (const row of rows) row.result.current.hover();
    rows.slice(0, 5).forEach((row) => row.unmount());
    for (const row of rows) row.result.current.hover();
    expect(made).toHaveLength(1);
    expect(made[0].state).toBe("running");
    expect(made[0].oscillators).toHaveLength(22);
  });

  it("a browser without audio synthesis is silent without an error", async () => {
    delete (window as unknown as { AudioContext?: unknown }).AudioContext;
    const m = await freshModule();
    m.enableSounds();
    const { result } = renderHook(() => m.useSounds());
    expect(() => result.current.click()).not.toThrow();
  });
});
