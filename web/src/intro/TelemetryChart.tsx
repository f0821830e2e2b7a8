import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { chartX, pacedKeyframes, walkSeries, walkStep } from "./telemetry";

export interface TelemetryChartProps {
  color?: string;
  points?: number;
  refreshMs?: number;
  /** Nothing of the chart is seen: the travelling dot keeps still. */
  held?: boolean;
}

const BOX: CSSProperties = { position: "relative", width: "100%", height: "100%" };
/** A drawing over the chart's whole box whose content may reach past its edges. */
const OVER: CSSProperties = { position: "absolute", left: 0, top: 0, overflow: "visible", pointerEvents: "none" };

export function TelemetryChart({ color = "#5fd4e8", points = 12, refreshMs = 650, held = false }: TelemetryChartProps) {
  const [values, setValues] = useState<number[]>(() => walkSeries(points));
  const dot = useRef<SVGSVGElement>(null);
  const motion = useRef<Animation | null>(null);

  useEffect(() => {
    setValues(walkSeries(points));
    const timer = setInterval(() => {
      setValues((prev) => [...prev.slice(1), walkStep(prev[prev.length - 1] ?? 40)]);
    }, refreshMs);
    return () => clearInterval(timer);
  }, [points, refreshMs]);

  // The dot travels the line as a transform animation of a drawing of its own over the chart, which
  // the compositor runs without the page (a shape inside a drawing is moved by repainting it on
  // every frame); a new series only swaps its key frames, so its phase carries on.
  useLayoutEffect(() => {
    const m = dot.current!.animate([], { duration: refreshMs, iterations: Infinity });
    motion.current = m;
    return () => {
      m.cancel();
      motion.current = null;
    };
  }, [refreshMs]);
  useLayoutEffect(() => {
    const frames = pacedKeyframes(values.map((v, i) => [chartX(i, points), 80 - v] as const), [200, 80]);
    (motion.current!.effect as KeyframeEffect).setKeyframes(frames);
  }, [values, points, refreshMs]);
  useLayoutEffect(() => {
    if (held) motion.current!.pause();
    else motion.current!.play();
  }, [held, refreshMs]);

  const coords = values.map((v, i) => `${chartX(i, points)},${80 - v}`);
  const line = `M${coords.join(" L")}`;
  const area = `M0,80 L${coords.join(" L")} L200,80 Z`;

  return (
    <div data-testid="telemetry-chart" style={BOX}>
      <svg viewBox="0 0 200 80" preserveAspectRatio="none" width="100%" height="100%" style={{ display: "block" }}>
        <defs>
          <linearGradient id="lineChartFill" x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor={color} stopOpacity={0.3} />
            <stop offset="100%" stopColor={color} stopOpacity={0} />
          </linearGradient>
        </defs>
        {[20, 40, 60].map((y) => (
          <line key={`h${y}`} x1={0} y1={y} x2={200} y2={y} stroke={color} strokeOpacity={0.12} strokeDasharray="2 4" />
        ))}
        {[40, 80, 120, 160].map((x) => (
          <line key={`v${x}`} x1={x} y1={0} x2={x} y2={80} stroke={color} strokeOpacity={0.08} strokeDasharray="2 4" />
        ))}
        <path d={area} fill="url(#lineChartFill)" />
        <path
          d={line}
          fill="none"
          stroke={color}
          strokeWidth={2}
          strokeLinecap="round"
          strokeLinejoin="round"
          style={{ filter: `drop-shadow(0 0 4px ${color})` }}
        />
        {values.map((v, i) => {
          const x = chartX(i, points);
          const y = 80 - v;
          return (
            <g key={i} stroke={color} strokeOpacity={0.55} strokeWidth={1}>
              <line x1={x - 2.5} y1={y} x2={x + 2.5} y2={y} />
              <line x1={x} y1={y - 2.5} x2={x} y2={y + 2.5} />
            </g>
          );
        })}
      </svg>
      {/* The same units as the chart: the dot drawn at the origin is where the chart would draw it
          once the box is moved by the point's share of the box. */}
      <svg ref={dot} viewBox="0 0 200 80" preserveAspectRatio="none" width="100%" height="100%" aria-hidden="true" style={OVER}>
        <circle r={2.5} fill="#fff" style={{ filter: "drop-shadow(0 0 4px #fff)" }} />
      </svg>
    </div>
  );
}
