import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import type { NewsItem } from "../catalog/types";
import type { Theme } from "../theme/themes";
import { accentTint, accentVar } from "../shared/accent";
import { pressable } from "../shared/keyboard";
import { cardText } from "./cardText";
import { SliderGlyph } from "./icons";

export const SLIDE_STEP = 42;
export const SPAN = 2;
export const MAX_ITEMS = 6;

export interface NewsSliderProps {
  items: NewsItem[];
  activeIndex: number;
  onSelect: (index: number) => void;
  productId: string;
  autoInterval?: number;
  theme?: Theme;
}

/** Steps from the remembered index to the new one, turning the shorter way round. */
export function stepDelta(from: number, to: number, n: number): number {
  let delta = to - from;
  if (delta > n / 2) delta -= n;
  if (delta < -n / 2) delta += n;
  return delta;
}

export function itemIndexAt(virtual: number, n: number): number {
  return ((virtual % n) + n) % n;
}

interface CardLook {
  offset: number;
  scale: number;
  opacity: number;
  blur: number;
  z: number;
}

export function cardLook(d: number): CardLook {
  const a = Math.abs(d);
  return {
    offset: d * SLIDE_STEP,
    scale: 1 - 0.14 * a,
    opacity: a === 0 ? 1 : a === 1 ? 0.5 : 0.22,
    blur: 1.2 * a,
    z: 100 - 30 * a,
  };
}

const ELLIPSIS: CSSProperties = { whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" };

function clampLines(lines: number): CSSProperties {
  return { display: "-webkit-box", WebkitLineClamp: lines, WebkitBoxOrient: "vertical", overflow: "hidden" };
}

function StackCard({ item, d, onClick }: { item: NewsItem; d: number; onClick: () => void }) {
  const look = cardLook(d);
  const centre = d === 0;
  const ac = item.accentColor;
  const A = accentVar(ac);
  return (
    <div
      data-testid="news-card"
      data-distance={d}
      data-item={item.id}
      role="button"
      aria-label={item.title}
      onClick={onClick}
      {...pressable(onClick)}
      style={{
        position: "absolute",
        left: "50%",
        top: "50%",
        width: "88%",
        transform: `translate(-50%, calc(-50% + ${look.offset}%)) scale(${look.scale})`,
        opacity: look.opacity,
        filter: look.blur ? `blur(${look.blur}px)` : "none",
        zIndex: look.z,
        transition: "transform 1.2s cubic-bezier(0.16, 1, 0.3, 1), opacity 1.2s ease, filter 1.2s ease",
        userSelect: "none",
        cursor: "pointer",
      }}
    >
      <div
        style={{
          position: "relative",
          background: "linear-gradient(165deg, var(--slider-grad-from) 0%, var(--slider-grad-to) 100%)",
          border: `1px solid ${accentTint(ac, centre ? 0.6 : 0.12)}`,
          borderRadius: 14,
          padding: "20px 22px",
          overflow: "hidden",
          boxShadow: centre
            ? `0 10px 40px rgba(0,0,0,0.6), 0 0 24px ${accentTint(ac, 0.12)}, inset 0 1px 0 rgba(255,255,255,0.04)`
            : "0 4px 18px rgba(0,0,0,0.35)",
        }}
      >
        {centre && (
          <div
            style={{
              position: "absolute",
              left: 0,
              right: 0,
              top: 0,
              height: 2,
              background: `linear-gradient(90deg, ${A}, transparent 70%)`,
            }}
          />
        )}
        <div style={{ display: "flex", alignItems: "center", gap: 14, marginBottom: 12 }}>
          <div
            style={{
              width: 44,
              height: 44,
              flexShrink: 0,
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
              background: "linear-gradient(135deg, var(--bg-elevated), var(--bg-deep))",
              border: `1px solid ${accentTint(ac, 0.25)}`,
              borderRadius: 9,
              color: A,
            }}
          >
            <SliderGlyph name={item.icon} />
          </div>
          <div className="row-fill">
            <div style={{ display: "flex", alignItems: "center", gap: 6, marginBottom: 3 }}>
              <span
                style={{
                  fontSize: 9,
                  fontWeight: 700,
                  letterSpacing: "0.08em",
                  padding: "3px 8px",
                  borderRadius: 4,
                  textTransform: "uppercase",
                  color: A,
                  background: accentTint(ac, 0.12),
                  border: `1px solid ${accentTint(ac, 0.3)}`,
                }}
              >
                {item.status}
              </span>
              <span style={{ fontSize: 10, color: "var(--text-mute)", ...ELLIPSIS }}>{item.timestamp}</span>
            </div>
            <div
              className="font-display"
              style={{
                fontSize: 16,
                fontWeight: 700,
                color: centre ? "var(--text)" : "var(--text-dim)",
                lineHeight: 1.2,
                textTransform: "uppercase",
                letterSpacing: "0.02em",
                ...ELLIPSIS,
              }}
            >
              {item.title}
            </div>
            <div
              style={{
                fontSize: 9,
                color: A,
                marginTop: 3,
                letterSpacing: "0.08em",
                opacity: centre ? 0.9 : 0.5,
                ...ELLIPSIS,
              }}
            >
              {item.subtitle}
            </div>
          </div>
        </div>
        <div
          style={{
            marginTop: 12,
            borderTop: `1px solid ${accentTint(ac, 0.1)}`,
            paddingTop: 10,
            display: "flex",
            alignItems: "flex-start",
            gap: 8,
            opacity: centre ? 0.95 : 0.55,
          }}
        >
          <span
            style={{
              fontSize: 10,
              color: A,
              fontFamily: "var(--font-mono)",
              lineHeight: 1.5,
              flexShrink: 0,
              textShadow: centre ? `0 0 6px ${accentTint(ac, 0.6)}` : undefined,
            }}
          >
            &gt;_
          </span>
          <span
            data-testid="news-card-text"
            style={{
              fontSize: 10.5,
              color: centre ? "var(--text-dim)" : "var(--text-mute)",
              lineHeight: 1.55,
              fontFamily: "var(--font-mono)",
              ...clampLines(3),
            }}
          >
            {cardText(item)}
          </span>
        </div>
        {centre && (
          <div
            style={{
              position: "absolute",
              left: 0,
              top: 18,
              bottom: 18,
              width: 3,
              background: `linear-gradient(180deg, ${A}, transparent)`,
              borderRadius: "0 3px 3px 0",
              opacity: 0.5,
            }}
          />
        )}
      </div>
    </div>
  );
}

function ListRow({ item, active, onClick }: { item: NewsItem; active: boolean; onClick: () => void }) {
  const ac = item.accentColor;
  return (
    <div
      data-testid="news-row"
      data-active={active ? "true" : "false"}
      role="button"
      aria-current={active ? "true" : undefined}
      onClick={onClick}
      {...pressable(onClick)}
      style={{
        position: "relative",
        flexShrink: 0,
        background: active ? "var(--bg-panel)" : "var(--bg-deep)",
        border: `1px solid ${active ? "var(--border-bright)" : "var(--border)"}`,
        borderRadius: 10,
        padding: "12px 14px",
        cursor: "pointer",
        transition: "all 0.2s",
        boxShadow: active ? "0 4px 16px rgba(26, 43, 76, 0.06)" : "none",
      }}
    >
      {active && (
        <div
          style={{
            position: "absolute",
            left: 0,
            top: "20%",
            height: "60%",
            width: 3,
            background: accentVar(ac),
            borderRadius: "0 3px 3px 0",
          }}
        />
      )}
      <div
        className="font-display"
        style={{
          fontSize: 13,
          fontWeight: 700,
          color: active ? "var(--text)" : "var(--text-dim)",
          lineHeight: 1.2,
          textTransform: "uppercase",
          ...ELLIPSIS,
        }}
      >
        {item.title}
      </div>
      <div style={{ fontSize: 10, color: accentVar(ac), marginTop: 3, opacity: active ? 0.9 : 0.5, ...ELLIPSIS }}>
        {item.subtitle}
      </div>
      <div
        style={{
          fontSize: 10,
          color: active ? "var(--text-dim)" : "var(--text-mute)",
          marginTop: 6,
          lineHeight: 1.4,
          ...clampLines(2),
        }}
      >
        {cardText(item)}
      </div>
      <div style={{ fontSize: 9, color: "var(--text-mute)", marginTop: 6, fontFamily: "var(--font-mono)" }}>{item.timestamp}</div>
    </div>
  );
}

export function NewsSlider({ items, activeIndex, onSelect, productId, autoInterval = 8000, theme = "dark" }: NewsSliderProps) {
  const n = Math.min(items.length, MAX_ITEMS);
  const [p, setP] = useState(0);
  const seenActive = useRef(0);
  const stackRef = useRef<HTMLDivElement | null>(null);
  const latest = useRef({ activeIndex, n, onSelect });
  latest.current = { activeIndex, n, onSelect };

  useLayoutEffect(() => {
    if (n < 2) return;
    const delta = stepDelta(seenActive.current, activeIndex, n);
    if (delta !== 0) setP((v) => v + delta);
    seenActive.current = activeIndex;
  }, [activeIndex, n]);

  // Declared after the follower so that a new entry ends at p = 0 whatever the follower did.
  useLayoutEffect(() => {
    setP(0);
    seenActive.current = 0;
    latest.current.onSelect(0);
  }, [productId]);

  useEffect(() => {
    if (n < 2) return;
    const timer = setInterval(() => onSelect((activeIndex + 1) % n), autoInterval);
    return () => clearInterval(timer);
  }, [activeIndex, n, onSelect, autoInterval]);

  const minimal = theme === "minimal";

  // A native listener: the page's own wheel handlers are passive and cannot cancel scrolling.
  useEffect(() => {
    const el = stackRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const { activeIndex: a, n: count, onSelect: select } = latest.current;
      if (count < 2) return;
      select(e.deltaY > 0 ? (a + 1) % count : (a - 1 + count) % count);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [minimal]);

  if (n === 0) return null;
  const shown = items.slice(0, n);

  if (minimal) {
    return (
      <div
        data-testid="news-list"
        className="no-scrollbar"
        style={{ height: "100%", overflowY: "auto", display: "flex", flexDirection: "column", gap: 8, paddingRight: 4 }}
      >
        {shown.map((item, i) => (
          <ListRow key={item.id} item={item} active={i === activeIndex} onClick={() => onSelect(i)} />
        ))}
      </div>
    );
  }

  // A single item stands once, at the centre, rather than five times over itself.
  const span = n === 1 ? 0 : SPAN;
  const cards = [];
  for (let d = -span; d <= span; d++) {
    const virtual = p + d;
    const index = itemIndexAt(virtual, n);
    const item = shown[index];
    cards.push(<StackCard key={`${item.id}:${virtual}`} item={item} d={d} onClick={() => onSelect(index)} />);
  }

  return (
    <div
      ref={stackRef}
      data-testid="news-stack"
      data-position={p}
      style={{ position: "relative", width: "100%", height: "100%", overflow: "hidden" }}
    >
      {cards}
      <div
        style={{
          position: "absolute",
          right: 6,
          top: "50%",
          transform: "translateY(-50%)",
          display: "flex",
          flexDirection: "column",
          gap: 6,
          zIndex: 200,
        }}
      >
        {shown.map((item, i) => {
          const active = i === activeIndex;
          return (
            <div
              key={item.id}
              data-testid="news-dot"
              data-active={active ? "true" : "false"}
              role="button"
              aria-label={item.title}
              aria-current={active ? "true" : undefined}
              onClick={() => onSelect(i)}
              {...pressable(() => onSelect(i))}
              style={{
                width: active ? 12 : 4,
                height: 4,
                borderRadius: 2,
                background: active ? accentVar(item.accentColor) : "var(--text-mute)",
                opacity: active ? 1 : 0.35,
                boxShadow: active ? `0 0 8px ${accentTint(item.accentColor, 0.6)}` : "none",
                transition: "all 0.4s ease",
                cursor: "pointer",
              }}
            />
          );
        })}
      </div>
    </div>
  );
}
