import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { enableSounds, useSounds } from "../sounds/useSounds";
import { CodeTicker } from "./CodeTicker";
import { LOGO_DEPTH, SLICE_LAYERS, SLICE_SCALE } from "./logo";
import { Radar } from "./Radar";
import { TelemetryChart } from "./TelemetryChart";
import { scanLines } from "../styles/scanLines";

export interface IntroScreenProps {
  onEnter: () => void;
  /** An opaque layer lies over the whole intro: nothing of it is drawn or moves. */
  covered?: boolean;
  /** The page has been drawn once: the coin's images are asked for from then on. */
  painted: boolean;
  /** Nothing lies over the intro any more: Enter with no control focused enters, as the button does. */
  acceptsEnter?: boolean;
}

const FACE: CSSProperties = {
  position: "absolute",
  inset: 0,
  width: 280,
  height: 280,
  objectFit: "contain",
};

// The images are drawn at 280 px: a copy at twice that size is decoded instead of the full one.
const FACE_SET = { srcSet: "/logo-560.png 560w", sizes: "280px" };
const SLICE_SET = { srcSet: "/layer2-560.png 551w", sizes: "280px" };

const LAYER: CSSProperties = { position: "absolute", inset: 0, pointerEvents: "none" };

/** A decorative sheet over the whole screen that lets presses through. */
function Layer({ style }: { style: CSSProperties }) {
  return <div aria-hidden="true" style={{ ...LAYER, ...style }} />;
}

// The images are asked for once the page has been drawn: the first frame mostly came before
// they did, and waiting on their 30 layers' decoding, when they came first, held it up.
function CoinLogo({ painted }: { painted: boolean }) {
  const half = LOGO_DEPTH / 2;
  return (
    <div style={{ perspective: 700, animation: "logoRedPulse 2.4s ease-in-out infinite" }}>
      <div
        data-testid="intro-logo"
        style={{
          position: "relative",
          width: 280,
          height: 280,
          transformStyle: "preserve-3d",
          animation: "logoRotateY 8s linear infinite",
        }}
      >
        {painted && (
          <>
            <img src="/logo.png" {...FACE_SET} alt="КОРВЕЛИН" style={{ ...FACE, transform: `translateZ(${half}px)`, backfaceVisibility: "hidden" }} />
            {SLICE_LAYERS.map((s) => (
              <img
                key={s.id}
                src="/layer2.png"
                {...SLICE_SET}
                alt=""
                aria-hidden="true"
                data-slice={s.id}
                style={{ ...FACE, transform: `translateZ(${s.z}px) scale(${SLICE_SCALE})` }}
              />
            ))}
            <img
              src="/logo.png"
              {...FACE_SET}
              alt="КОРВЕЛИН"
              style={{ ...FACE, transform: `rotateY(180deg) translateZ(${half}px)`, backfaceVisibility: "hidden" }}
            />
          </>
        )}
      </div>
    </div>
  );
}

function Bracket({ corner }: { corner: "tl" | "tr" | "bl" | "br" }) {
  const top = corner[0] === "t";
  const left = corner[1] === "l";
  const color = top ? "var(--accent)" : "var(--accent-2)";
  const edge = `2px solid ${color}`;
  return (
    <span
      style={{
        position: "absolute",
        width: 16,
        height: 16,
        [top ? "top" : "bottom"]: -12,
        [left ? "left" : "right"]: -12,
        [top ? "borderTop" : "borderBottom"]: edge,
        [left ? "borderLeft" : "borderRight"]: edge,
        pointerEvents: "none",
      }}
    />
  );
}

function EnterButton({ onPress }: { onPress: () => void }) {
  const [hover, setHover] = useState(false);
  return (
    <div style={{ position: "relative" }}>
      <span
        style={{
          position: "absolute",
          inset: -12,
          border: "1px solid rgba(0, 229, 255, 0.15)",
          borderRadius: 14,
          pointerEvents: "none",
        }}
      />
      <Bracket corner="tl" />
      <Bracket corner="tr" />
      <Bracket corner="bl" />
      <Bracket corner="br" />
      <button
        type="button"
        className="font-display"
        onClick={onPress}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        style={{
          position: "relative",
          overflow: "hidden",
          padding: "20px 72px",
          background: hover
            ? "linear-gradient(135deg, rgba(0, 229, 255, 0.2), rgba(0, 229, 255, 0.08))"
            : "linear-gradient(135deg, rgba(0, 229, 255, 0.08), rgba(0, 229, 255, 0.02))",
          border: `1px solid ${hover ? "var(--accent)" : "rgba(0, 229, 255, 0.4)"}`,
          borderRadius: 10,
          color: hover ? "#fff" : "var(--accent)",
          fontFamily: "var(--font-display)",
          fontSize: 15,
          fontWeight: 700,
          letterSpacing: hover ? "0.4em" : "0.3em",
          textTransform: "uppercase",
          cursor: "pointer",
          boxShadow: hover
            ? "0 0 50px rgba(0, 229, 255, 0.5), inset 0 0 20px rgba(0, 229, 255, 0.15)"
            : "0 0 30px rgba(0, 229, 255, 0.2), inset 0 0 20px rgba(0, 229, 255, 0.06)",
          backdropFilter: "blur(6px)",
          transition: "all 0.4s ease",
        }}
      >
        <span
          aria-hidden="true"
          style={{
            position: "absolute",
            left: 0,
            right: 0,
            top: 0,
            height: "50%",
            background: "linear-gradient(180deg, rgba(255, 255, 255, 0.06), transparent)",
            pointerEvents: "none",
          }}
        />
        Войти в систему
      </button>
    </div>
  );
}

interface PanelProps {
  label: string;
  width: number;
  marker: string;
  border: string;
  padding: number;
  children: ReactNode;
}

function Panel({ label, width, marker, border, padding, children }: PanelProps) {
  return (
    <div style={{ width }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6, marginBottom: 6 }}>
        <span style={{ fontSize: 10, color: marker }}>▸</span>
        <span style={{ fontSize: 9, color: "var(--text-mute)", letterSpacing: "0.2em", textTransform: "uppercase" }}>
          {label}
        </span>
      </div>
      <div
        style={{
          height: 100,
          background: "rgba(2, 3, 8, 0.6)",
          border: `1px solid ${border}`,
          borderRadius: 8,
          overflow: "hidden",
          padding,
        }}
      >
        {children}
      </div>
    </div>
  );
}

export function IntroScreen({ onEnter, covered = false, painted, acceptsEnter = false }: IntroScreenProps) {
  const sounds = useSounds();

  const enter = () => {
    enableSounds();
    sounds.click();
    setTimeout(() => sounds.success(), 80);
    onEnter();
  };
  const latestEnter = useRef(enter);
  latestEnter.current = enter;

  useEffect(() => {
    if (!acceptsEnter) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Enter" || e.repeat || e.defaultPrevented) return;
      // A focused control (the enter button itself included) does its own work.
      if (document.activeElement && document.activeElement !== document.body) return;
      e.preventDefault();
      latestEnter.current();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [acceptsEnter]);

  return (
    <div
      data-testid="intro-screen"
      className={covered ? "at-rest" : undefined}
      style={{
        ...(covered ? { visibility: "hidden" } : undefined),
        position: "fixed",
        inset: 0,
        zIndex: 100,
        background: "var(--bg-void)",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        // In a low window the gaps give way first, and what still does not fit scrolls from its top.
        justifyContent: "safe center",
        gap: "clamp(24px, calc((100vh - 600px) / 2), 80px)",
        padding: "16px 0",
        overflowX: "hidden",
        overflowY: "auto",
      }}
    >
      <Layer
        style={{
          background:
            "radial-gradient(circle at 50% 35%, rgba(0, 229, 255, 0.06), transparent 50%)," +
            "radial-gradient(circle at 80% 80%, rgba(255, 0, 85, 0.04), transparent 40%)," +
            "radial-gradient(circle at 20% 70%, rgba(182, 255, 0, 0.03), transparent 40%)",
        }}
      />
      <Layer
        style={{
          backgroundImage:
            "linear-gradient(rgba(0, 229, 255, 0.025) 1px, transparent 1px)," +
            "linear-gradient(90deg, rgba(0, 229, 255, 0.025) 1px, transparent 1px)",
          backgroundSize: "50px 50px",
          maskImage: "radial-gradient(circle, #000 30%, transparent 80%)",
          WebkitMaskImage: "radial-gradient(circle, #000 30%, transparent 80%)",
        }}
      />
      <Layer
        style={{
          background: scanLines("rgba(0,0,0,0.12)", 4, 3),
        }}
      />

      <CoinLogo painted={painted} />

      <div style={{ position: "relative", display: "flex", flexDirection: "column", alignItems: "center" }}>
        <div
          style={{
            color: "var(--text-mute)",
            fontSize: 11,
            letterSpacing: "0.15em",
            textTransform: "uppercase",
            marginBottom: 40,
          }}
        >
          КОРВЕЛИН <span style={{ color: "var(--accent)" }}>//</span> ЦИФРОВАЯ ЭКОСИСТЕМА{" "}
          <span style={{ color: "var(--accent)" }}>//</span> V3.0
        </div>
        <EnterButton onPress={enter} />
      </div>

      <div style={{ position: "relative", display: "flex", gap: 16, marginTop: 32 }}>
          <Panel label="// ТЕРМИНАЛ" width={200} marker="#7ecb8e" border="rgba(126, 203, 142, 0.2)" padding={0}>
            <CodeTicker color="#7ecb8e" />
          </Panel>
          <Panel label="// ТЕЛЕМЕТРИЯ" width={220} marker="var(--accent)" border="rgba(0, 229, 255, 0.18)" padding={10}>
            <TelemetryChart color="#00e5ff" held={covered} />
          </Panel>
          <Panel label="// СКАНИРОВАНИЕ" width={220} marker="var(--accent-2)" border="rgba(255, 0, 85, 0.18)" padding={12}>
            <Radar color="#ff0055" />
          </Panel>
      </div>
    </div>
  );
}
