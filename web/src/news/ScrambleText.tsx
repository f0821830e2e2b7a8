import { useEffect, useRef, useState, type CSSProperties } from "react";

export const SCRAMBLE_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!<>-_/[]{}=+*^?#$%@&";

export interface ScrambleTextProps {
  text: string;
  speed: number;
  startDelay: number;
  instant?: boolean;
  onComplete?: () => void;
  className?: string;
  style?: CSSProperties;
}

function randomChar(): string {
  return SCRAMBLE_CHARS[Math.floor(Math.random() * SCRAMBLE_CHARS.length)];
}

/** One tick's text: the first r characters settled, spaces kept, the rest drawn at random. */
export function scrambleFrame(text: string, revealed: number, pick: () => string = randomChar): string {
  let out = "";
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    out += i < revealed || ch === " " ? ch : pick();
  }
  return out;
}

/** Milliseconds per step for a description: about 2.5 s in all, held between 3 and 18. */
export function revealSpeed(length: number): number {
  return Math.min(18, Math.max(3, Math.round(2500 / Math.max(1, length))));
}

export function ScrambleText({ text, speed, startDelay, instant = false, onComplete, className, style }: ScrambleTextProps) {
  const [shown, setShown] = useState(() => (instant ? text : ""));
  const completeRef = useRef(onComplete);
  completeRef.current = onComplete;

  useEffect(() => {
    if (instant) {
      setShown(text);
      completeRef.current?.();
      return;
    }
    // Steps are placed by the clock, not by counting ticks: a late tick shows the step that is
    // due by then, so a busy frame delays the text once instead of every step after it.
    const begin = performance.now();
    const step = Math.max(1, speed);
    const dueAt = (tick: number) => startDelay + (tick + 1) * step;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = () => {
      const elapsed = performance.now() - begin;
      const r = Math.max(0, Math.floor((elapsed - startDelay) / step) - 1);
      if (r >= text.length) {
        setShown(text);
        completeRef.current?.();
        return;
      }
      setShown(scrambleFrame(text, r));
      timer = setTimeout(tick, dueAt(r + 1) - elapsed);
    };
    timer = setTimeout(tick, dueAt(0));
    return () => clearTimeout(timer);
  }, [text, speed, startDelay, instant]);

  return (
    <div className={className} style={{ ...style, fontVariantNumeric: "tabular-nums" }}>
      {shown}
    </div>
  );
}
