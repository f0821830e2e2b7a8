export interface RadarProps {
  color?: string;
}

const RING = "rgba(255, 0, 85, 0.15)";
const AXIS = "rgba(255, 0, 85, 0.1)";

export function Radar({ color = "#ff0055" }: RadarProps) {
  return (
    <svg viewBox="0 0 100 100" width="100%" height="100%" data-testid="radar">
      {[15, 30, 45].map((r) => (
        <circle key={r} cx={50} cy={50} r={r} fill="none" stroke={RING} />
      ))}
      <line x1={50} y1={4} x2={50} y2={96} stroke={AXIS} />
      <line x1={4} y1={50} x2={96} y2={50} stroke={AXIS} />
      <circle cx={50} cy={50} r={2} fill={color} fillOpacity={0.8} />
      <g style={{ transformOrigin: "50px 50px", animation: "radarSpin 4s linear infinite" }}>
        <path d="M50 50 L50 5 A45 45 0 0 1 88 22 Z" fill={color} fillOpacity={0.18} />
        <line x1={50} y1={50} x2={50} y2={5} stroke={color} strokeOpacity={0.85} strokeWidth={1.5} />
      </g>
      <circle cx={66} cy={33} r={2.5} fill={color} style={{ animation: "radarBlip 2s ease-in-out infinite" }} />
      <circle cx={32} cy={62} r={2} fill={color} style={{ animation: "radarBlip 3s ease-in-out 1s infinite" }} />
      <circle cx={70} cy={70} r={2} fill="#fff" style={{ animation: "radarBlip 2.5s ease-in-out 0.4s infinite" }} />
    </svg>
  );
}
