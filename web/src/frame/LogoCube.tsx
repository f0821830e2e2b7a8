// A six-faced logo that turns by itself and, when interactive, by dragging.

import { useRef, useState } from "react";
import { heldSteps, keyframesRule } from "../styles/heldSteps";

const FACES = ["rotateY(0deg)", "rotateY(90deg)", "rotateY(180deg)", "rotateY(-90deg)", "rotateX(90deg)", "rotateX(-90deg)"];

/** The turn a degree at a time (its nearest edge moves under a pixel a step), linear in between. */
const ROTATE_3D = keyframesRule("rotate3D", heldSteps(360, (k) => `transform:rotateX(-15deg) rotateY(${k}deg)`));

/** Drag angles after the pointer moved dx, dy pixels from the press. */
export function dragAngles(atPress: { x: number; y: number }, dx: number, dy: number): { x: number; y: number } {
  return { x: atPress.x - 0.5 * dy, y: atPress.y + 0.5 * dx };
}

export function LogoCube({ size = 80, interactive = false }: { size?: number; interactive?: boolean }) {
  const [dragging, setDragging] = useState(false);
  const [angles, setAngles] = useState({ x: -15, y: 0 });
  const press = useRef<{ px: number; py: number; x: number; y: number } | null>(null);

  const stop = () => setDragging(false);

  return (
    <div
      data-testid="logo-cube"
      onMouseDown={(e) => {
        if (!interactive) return;
        e.preventDefault();
        press.current = { px: e.clientX, py: e.clientY, x: angles.x, y: angles.y };
        setDragging(true);
      }}
      onMouseMove={(e) => {
        if (!dragging || !press.current) return;
        const p = press.current;
        setAngles(dragAngles({ x: p.x, y: p.y }, e.clientX - p.px, e.clientY - p.py));
      }}
      onMouseUp={stop}
      onMouseLeave={stop}
      style={{
        width: size,
        height: size,
        margin: "0 auto",
        perspective: 800,
        // Painted after the row's other content, which it never overlaps: what follows it then needs
        // no layers of its own for fear of the turning faces.
        position: "relative",
        zIndex: 1,
        cursor: interactive ? (dragging ? "grabbing" : "grab") : "default",
      }}
    >
      <style>{ROTATE_3D}</style>
      <div
        data-testid="logo-cube-stage"
        style={{
          position: "relative",
          width: "100%",
          height: "100%",
          transformStyle: "preserve-3d",
          animation: dragging ? "none" : "rotate3D 18s linear infinite",
          transform: dragging ? `rotateX(${angles.x}deg) rotateY(${angles.y}deg)` : undefined,
        }}
      >
        {FACES.map((turn) => (
          <div
            key={turn}
            style={{
              position: "absolute",
              width: size,
              height: size,
              backgroundImage: "var(--logo-url)",
              backgroundSize: "cover",
              backgroundPosition: "center",
              boxShadow: "inset 0 0 20px rgba(0,0,0,0.6)",
              borderRadius: 8,
              transform: `${turn} translateZ(${size / 2}px)`,
            }}
          />
        ))}
      </div>
    </div>
  );
}
