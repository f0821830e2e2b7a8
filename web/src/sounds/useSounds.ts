// Short synthesised feedback tones. Silent until the intro's enter button,
// scaled by the stored volume; each component gets its own audio context,
// closed once the component has gone and its last tone has ended.

import { useEffect, useMemo, useRef } from "react";
import { readStorage, VOLUME_KEY } from "../storage";

let soundOn = false;
let volumeCache = -1;

export function enableSounds(): void {
  soundOn = true;
}

export function soundsEnabled(): boolean {
  return soundOn;
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

export function getVolume(): number {
  if (volumeCache < 0) {
    const stored = readStorage(VOLUME_KEY);
    const n = Number(stored ?? "100");
    volumeCache = Number.isFinite(n) ? clamp01(n / 100) : 1;
  }
  return volumeCache;
}

export function setVolume(v: number): void {
  volumeCache = clamp01(v / 100);
}

export interface Tone {
  wave: OscillatorType;
  f0: number;
  f1: number;
  duration: number;
  gain: number;
  delay?: number;
}

export type CueName = "click" | "hover" | "switchProduct" | "success" | "error";

export const CUES: Record<CueName, Tone[]> = {
  click: [
    { wave: "square", f0: 2200, f1: 1800, duration: 0.05, gain: 0.06 },
    { wave: "square", f0: 1100, f1: 900, duration: 0.04, gain: 0.04, delay: 0.01 },
  ],
  hover: [{ wave: "sine", f0: 1600, f1: 1400, duration: 0.03, gain: 0.02 }],
  switchProduct: [
    { wave: "square", f0: 1500, f1: 1200, duration: 0.04, gain: 0.05 },
    { wave: "square", f0: 2000, f1: 1600, duration: 0.04, gain: 0.04, delay: 0.05 },
  ],
  success: [
    { wave: "square", f0: 660, f1: 660, duration: 0.1, gain: 0.05 },
    { wave: "square", f0: 880, f1: 880, duration: 0.1, gain: 0.05, delay: 0.08 },
    { wave: "sine", f0: 1320, f1: 1320, duration: 0.18, gain: 0.05, delay: 0.16 },
  ],
  error: [{ wave: "sawtooth", f0: 220, f1: 110, duration: 0.25, gain: 0.06 }],
};

type AudioContextCtor = new () => AudioContext;

function createAudioContext(): AudioContext | null {
  const w = window as unknown as { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
  const Ctor = w.AudioContext ?? w.webkitAudioContext;
  if (!Ctor) return null;
  try {
    return new Ctor();
  } catch {
    return null;
  }
}

export interface Sounds {
  click: () => void;
  hover: () => void;
  switchProduct: () => void;
  success: () => void;
  error: () => void;
}

/** How long a gone component's context stays open after its last tone, for a cue played just as it goes. */
export const CLOSE_GRACE_MS = 500;

export interface SoundPlayer extends Sounds {
  /** The component has gone: the context closes after the last tone, and no new one is made. */
  dispose(): void;
  /** The component is there again (effects that run twice in development). */
  revive(): void;
}

function closeQuietly(ctx: AudioContext): void {
  try {
    void ctx.close().catch(() => {});
  } catch {
    // A context that cannot close is left to the engine.
  }
}

/** A player with its own audio context, created at its first audible tone. */
export function createSoundPlayer(): SoundPlayer {
  let ctx: AudioContext | null = null;
  let disposed = false;
  /** Context time at which the last tone started so far has ended. */
  let lastEnd = 0;
  let closeTimer: ReturnType<typeof setTimeout> | undefined;

  const scheduleClose = () => {
    clearTimeout(closeTimer);
    const open = ctx;
    if (!open) return;
    const wait = Math.max(0, lastEnd - open.currentTime) * 1000 + CLOSE_GRACE_MS;
    closeTimer = setTimeout(() => {
      if (ctx === open) ctx = null;
      closeQuietly(open);
    }, wait);
  };

  const getAudioContext = (): AudioContext | null => {
    if (!ctx) {
      if (disposed) return null;
      ctx = createAudioContext();
    }
    if (ctx && ctx.state === "suspended") ctx.resume().catch(() => {});
    return ctx;
  };

  const playTone = (tone: Tone) => {
    if (!soundOn) return;
    const volume = getVolume();
    if (volume <= 0) return;
    const ac = getAudioContext();
    if (!ac) return;
    try {
      const t = ac.currentTime + (tone.delay ?? 0);
      const osc = ac.createOscillator();
      osc.type = tone.wave;
      osc.frequency.setValueAtTime(tone.f0, t);
      osc.frequency.exponentialRampToValueAtTime(Math.max(tone.f1, 0.01), t + tone.duration);
      const gain = ac.createGain();
      gain.gain.setValueAtTime(0.0001, t);
      gain.gain.exponentialRampToValueAtTime(tone.gain * volume, t + 0.005);
      gain.gain.exponentialRampToValueAtTime(0.0001, t + tone.duration);
      osc.connect(gain);
      gain.connect(ac.destination);
      osc.start(t);
      osc.stop(t + tone.duration + 0.02);
      lastEnd = Math.max(lastEnd, t + tone.duration + 0.02);
    } catch {
      // An audio engine that refuses a node stays silent.
    }
    // A cue of a gone component moves the close behind its own end.
    if (disposed) scheduleClose();
  };

  const cue = (name: CueName) => () => {
    for (const tone of CUES[name]) playTone(tone);
  };

  return {
    click: cue("click"),
    hover: cue("hover"),
    switchProduct: cue("switchProduct"),
    success: cue("success"),
    error: cue("error"),
    dispose: () => {
      disposed = true;
      scheduleClose();
    },
    revive: () => {
      disposed = false;
      clearTimeout(closeTimer);
    },
  };
}

export function useSounds(): Sounds {
  const player = useRef<SoundPlayer | null>(null);
  if (!player.current) player.current = createSoundPlayer();
  useEffect(() => {
    const own = player.current as SoundPlayer;
    own.revive();
    return () => own.dispose();
  }, []);
  return useMemo(() => player.current as Sounds, []);
}
