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
    let timer: ReturnType<typeof setInterval> | undefined;
    let r = 0;
    const start = setTimeout(() => {
      timer = setInterval(() => {
        setShown(scrambleFrame(text, r));
        r += 1;
        if (r > text.length) {
          clearInterval(timer);
          setShown(text);
          completeRef.current?.();
        }
      }, speed);
    }, startDelay);
    return () => {
      clearTimeout(start);
      if (timer !== undefined) clearInterval(timer);
    };
  }, [text, speed, startDelay, instant]);

  return (
    <div className={className} style={{ ...style, fontVariantNumeric: "tabular-nums" }}>
      {shown}
    </div>
  );
}
