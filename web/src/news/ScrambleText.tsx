import { memo, useEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from "react";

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

/** Code units per piece of a text; a long text is revealed piece by piece. */
export const PIECE_LENGTH = 256;

interface TextPiece {
  start: number;
  text: string;
}

/** The text cut into pieces of about PIECE_LENGTH code units, never inside a surrogate pair. */
export function piecesOf(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  for (let start = 0; start < text.length; ) {
    let end = Math.min(text.length, start + PIECE_LENGTH);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end++;
    pieces.push({ start, text: text.slice(start, end) });
    start = end;
  }
  return pieces;
}

/**
 * One piece as the reveal stands: `settled` code units from its start are its own, the rest
 * scrambled. A new `roll` draws the scramble afresh; with the same props nothing is redone.
 */
const Piece = memo(function Piece({ index, text, settled }: { index: number; text: string; settled: number; roll: number }) {
  return <span data-piece={index}>{settled >= text.length ? text : scrambleFrame(text, settled)}</span>;
});

/** Indices of the pieces on screen, or null where the browser cannot tell (then all count). */
function usePiecesOnScreen(box: RefObject<HTMLElement | null>, count: number): ReadonlySet<number> | null {
  const canTell = typeof IntersectionObserver !== "undefined";
  const [onScreen, setOnScreen] = useState<ReadonlySet<number> | null>(() => (canTell ? new Set() : null));
  useEffect(() => {
    const el = box.current;
    if (!el || !canTell || count === 0) return;
    const seen = new IntersectionObserver((entries) =>
      setOnScreen((before) => {
        const next = new Set(before);
        for (const e of entries) {
          const i = Number((e.target as HTMLElement).dataset.piece);
          if (e.isIntersecting) next.add(i);
          else next.delete(i);
        }
        return next;
      }),
    );
    for (const child of el.children) seen.observe(child);
    return () => seen.disconnect();
  }, [box, canTell, count]);
  return onScreen;
}

interface Frame {
  text: string;
  revealed: number;
  tick: number;
}

export function ScrambleText({ text, speed, startDelay, instant = false, onComplete, className, style }: ScrambleTextProps) {
  const [frame, setFrame] = useState<Frame | null>(() => (instant ? { text, revealed: text.length, tick: 0 } : null));
  const completeRef = useRef(onComplete);
  completeRef.current = onComplete;

  useEffect(() => {
    if (instant) {
      setFrame({ text, revealed: text.length, tick: 0 });
      completeRef.current?.();
      return;
    }
    // Steps are placed by the clock, not by counting ticks: a late tick shows the step that is
    // due by then, so a busy frame delays the text once instead of every step after it.
    const begin = performance.now();
    const step = Math.max(1, speed);
    const dueAt = (tick: number) => startDelay + (tick + 1) * step;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let ticks = 0;
    const tick = () => {
      const elapsed = performance.now() - begin;
      const r = Math.max(0, Math.floor((elapsed - startDelay) / step) - 1);
      ticks++;
      if (r >= text.length) {
        setFrame({ text, revealed: text.length, tick: ticks });
        completeRef.current?.();
        return;
      }
      setFrame({ text, revealed: r, tick: ticks });
      timer = setTimeout(tick, dueAt(r + 1) - elapsed);
    };
    timer = setTimeout(tick, dueAt(0));
    return () => clearTimeout(timer);
  }, [text, speed, startDelay, instant]);

  // A step redraws only the piece at the front and the scrambled pieces in view: settled pieces
  // keep their text, and those out of view keep their last scramble until they come into view.
  const shownText = frame?.text ?? "";
  const pieces = useMemo(() => piecesOf(shownText), [shownText]);
  const box = useRef<HTMLDivElement>(null);
  const onScreen = usePiecesOnScreen(box, frame ? pieces.length : 0);

  return (
    <div ref={box} className={className} style={{ ...style, fontVariantNumeric: "tabular-nums" }}>
      {frame &&
        pieces.map((p, i) => {
          const settled = Math.min(p.text.length, Math.max(0, frame.revealed - p.start));
          const live = settled < p.text.length && (settled > 0 || (onScreen?.has(i) ?? true));
          return <Piece key={i} index={i} text={p.text} settled={settled} roll={live ? frame.tick : 0} />;
        })}
    </div>
  );
}
