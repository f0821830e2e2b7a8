// Short synthesised feedback tones. Silent until the intro's enter button,
// scaled by the stored volume, played through one audio context for the page.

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

/**
 * The page's one audio context, made at the first audible tone and kept for the page's life:
 * a context of each component's own piled up (engines allow only a few) and kept its audio
 * thread running after the component had gone.
 */
let pageContext: AudioContext | null = null;

function getAudioContext(): AudioContext | null {
  if (!pageContext) pageContext = createAudioContext();
  if (pageContext && pageContext.state === "suspended") pageContext.resume().catch(() => {});
  return pageContext;
}

function playTone(tone: Tone): void {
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
  } catch {
    // An audio engine that refuses a node stays silent.
  }
}

const cue = (name: CueName) => () => {
  for (const tone of CUES[name]) playTone(tone);
};

/** The cues, the same functions for every component and every render. */
export const SOUNDS: Sounds = {
  click: cue("click"),
  hover: cue("hover"),
  switchProduct: cue("switchProduct"),
  success: cue("success"),
  error: cue("error"),
};

export function useSounds(): Sounds {
  return SOUNDS;
}
