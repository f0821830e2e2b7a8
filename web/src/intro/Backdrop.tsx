import { useEffect, useMemo, useState, type CSSProperties } from "react";
import { held, heldSteps, keyframesRule, num } from "../styles/heldSteps";
import { scanLines } from "../styles/scanLines";

export type ThemeName = "dark" | "light" | "minimal";

export interface BackdropProps {
  theme?: ThemeName;
  /** An opaque screen lies over the whole backdrop: nothing of it is drawn or moves. */
  covered?: boolean;
}

/** Rising dots: left in % of the width, size in px, colour channels, duration and delay in s. */
export const PARTICLES: readonly { left: number; size: number; color: string; duration: number; delay: number }[] = [
  { left: 12, size: 3, color: "0, 229, 255", duration: 26, delay: 0 },
  { left: 28, size: 2, color: "182, 255, 0", duration: 34, delay: 6 },
  { left: 44, size: 3, color: "255, 0, 85", duration: 30, delay: 12 },
  { left: 61, size: 2, color: "0, 229, 255", duration: 38, delay: 3 },
  { left: 77, size: 4, color: "255, 170, 0", duration: 28, delay: 9 },
  { left: 90, size: 2, color: "182, 255, 0", duration: 33, delay: 15 },
];

/** The grid's 1 px a second a pixel at a time: an offset between two pixels would be a resampled
    full-window composite on every frame showing nothing new. */
const GRID_MOVE = keyframesRule("gridMove", heldSteps(40, (k) => `transform:translateY(${k}px)`));

/** The line texture's 2 px a second a pixel at a time, but where its dark lines on paper are drawn
    drifting between pixels (the light theme keeps the style sheet's). */
const CRT_MOVE = keyframesRule("crtMove", heldSteps(6, (k) => `transform:translateY(${k}px)`));

/** Where the breath's ease-in-out reaches each tenth of its way up, in % of the cycle: between two of
    them no pixel of the faint glow changes by more than one level. */
const BREATH_TENTHS = [0, 11.035, 15.49, 18.985, 22.075, 25, 27.925, 31.015, 34.51, 38.965, 50];
const breath = (i: number) => `opacity:${num(0.6 + 0.04 * i)};transform:scale(${num(1 + 0.006 * i)})`;
const BG_BREATH = keyframesRule(
  "bgBreath",
  held([
    ...BREATH_TENTHS.map((at, i) => [at / 100, breath(i)] as const),
    ...BREATH_TENTHS.slice(0, -1).reverse().map((at, i) => [1 - at / 100, breath(9 - i)] as const),
  ]),
);

/** How long the window's height must stay put before the particles' steps follow it. */
const RESIZE_SETTLE_MS = 150;

/** The window's height in px, followed once a resize settles: the particles' rise is rewritten
    for each height, a style sheet of about 100 KB, which no frame of a drag should wait for. */
function useSettledWindowHeight(): number {
  const [height, setHeight] = useState(() => window.innerHeight);
  useEffect(() => {
    let settle: ReturnType<typeof setTimeout> | undefined;
    const resized = () => {
      clearTimeout(settle);
      settle = setTimeout(() => setHeight(window.innerHeight), RESIZE_SETTLE_MS);
    };
    window.addEventListener("resize", resized);
    return () => {
      window.removeEventListener("resize", resized);
      clearTimeout(settle);
    };
  }, []);
  return height;
}

/** A particle rises 120 % of the window's height, well under a pixel a frame: a step a pixel,
    where the continuous rise puts it; it fades in and out as written. */
export function particleUp(windowHeight: number): string {
  const n = Math.max(1, Math.round(1.2 * windowHeight));
  const rise = heldSteps(n, (k) => `transform:translate(${num((24 * k) / n)}px,${num(110 - (120 * k) / n)}vh)`);
  return keyframesRule("particleUp", [...rise, [0, "opacity:0"], [0.08, "opacity:0.7"], [0.92, "opacity:0.7"], [1, "opacity:0"]]);
}

const LAYER: CSSProperties = { position: "fixed", inset: 0, pointerEvents: "none" };

export function Backdrop({ theme = "dark", covered = false }: BackdropProps) {
  const height = useSettledWindowHeight();
  // Written once the backdrop shows: until then it keeps still, and the page's start stays light.
  const motions = useMemo(
    () => (covered ? null : [GRID_MOVE, BG_BREATH, theme === "light" ? "" : CRT_MOVE, particleUp(height)].join("")),
    [covered, theme, height],
  );
  if (theme === "minimal") {
    return <div data-testid="backdrop" data-layer="plain" style={{ ...LAYER, zIndex: 0, background: "var(--bg-void)" }} />;
  }
  return (
    <div data-testid="backdrop" className={covered ? "at-rest" : undefined} style={covered ? { visibility: "hidden" } : undefined}>
      <div
        data-layer="glow"
        style={{
          ...LAYER,
          zIndex: 0,
          background:
            "radial-gradient(circle at 80% 10%, rgba(0, 229, 255, 0.08), transparent 40%)," +
            "radial-gradient(circle at 20% 90%, rgba(255, 0, 85, 0.08), transparent 40%)",
          animation: "bgBreath 14s ease-in-out infinite",
        }}
      />
      <div
        data-layer="grid"
        style={{
          ...LAYER,
          top: -40,
          zIndex: 0,
          backgroundImage:
            "linear-gradient(rgba(0, 229, 255, 0.03) 1px, transparent 1px)," +
            "linear-gradient(90deg, rgba(0, 229, 255, 0.03) 1px, transparent 1px)",
          backgroundSize: "40px 40px",
          animation: "gridMove 40s linear infinite",
        }}
      />
      <div
        data-layer="crt"
        style={{
          ...LAYER,
          top: -6,
          zIndex: 1,
          background: scanLines("rgba(0,0,0,0.15)", 3, 2),
          animation: "crtMove 3s linear infinite",
        }}
      />
      <div
        data-layer="vignette"
        style={{ ...LAYER, zIndex: 2, background: "radial-gradient(ellipse at center, transparent 40%, var(--bg-void) 100%)" }}
      />
      <div
        data-layer="scan"
        style={{
          position: "fixed",
          left: 0,
          right: 0,
          top: 0,
          height: 2,
          zIndex: 3,
          pointerEvents: "none",
          background: "linear-gradient(90deg, transparent, rgba(0, 229, 255, 0.4) 50%, transparent)",
          animation: "scanGlobal 8s ease-in-out infinite",
        }}
      />
      {PARTICLES.map((p, i) => (
        <div
          key={i}
          data-layer="particle"
          style={{
            position: "fixed",
            left: `${p.left}%`,
            top: 0,
            width: p.size,
            height: p.size,
            borderRadius: "50%",
            zIndex: 2,
            pointerEvents: "none",
            background: `rgba(${p.color}, 0.8)`,
            boxShadow: `0 0 ${p.size * 3}px rgba(${p.color}, 0.7)`,
            animation: `particleUp ${p.duration}s linear ${p.delay}s infinite`,
          }}
        />
      ))}
      {motions && <style>{motions}</style>}
    </div>
  );
}
