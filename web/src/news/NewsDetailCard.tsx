import { useEffect, useLayoutEffect, useMemo, useRef, useState, type AnimationEvent, type CSSProperties } from "react";
import type { NewsItem } from "../catalog/types";
import { openExternal } from "../shell/external";
import type { Theme } from "../theme/themes";
import { accentTint, accentVar } from "../shared/accent";
import { HoloCorner, MetaIcon, NewsIcon } from "./icons";
import { parseMarkup } from "./markup";
import { MiniMarkdown } from "./MiniMarkdown";
import { revealSpeed, ScrambleText } from "./ScrambleText";
import { heldSteps, keyframesRule, num } from "../styles/heldSteps";
import { scanLines } from "../styles/scanLines";
import { FADE_AT_BOTTOM, useMoreBelow } from "./useMoreBelow";

export interface NewsDetailCardProps {
  item: NewsItem;
  productId: string;
  theme?: Theme;
}

const STATUS_SQUARES = [1, 1, 0.5, 0.8, 0.3, 0.6, 1, 0.4];

const HOLO_ANIMATION = "holoFlicker 8s linear infinite";

/** The slow fade to 0.82 in steps of about one level of the card's brightest pixels (0.004);
    the flicker at its end as written. */
const HOLO_FLICKER = keyframesRule("holoFlicker", [
  ...heldSteps(45, (k) => `opacity:${num(1 - 0.004 * k)}`, 0, 0.93),
  [0.94, "opacity:0.97"],
  [0.96, "opacity:0.88"],
  [0.97, "opacity:1"],
  [1, "opacity:1"],
]);

/**
 * The card's flicker, written once beside the cards rather than in each: a style sheet that comes
 * or goes restyles the whole page, and held each new card back by about a tenth of a second.
 */
export function NewsCardMotions() {
  return <style>{HOLO_FLICKER}</style>;
}

/** The running CSS animation `name` of an element, if any. */
const cssAnimation = (el: Element | null, name: string) =>
  (el?.getAnimations?.() as CSSAnimation[] | undefined)?.find((a) => a.animationName === name);

/**
 * The card's box slides in and the panel in it flickers. Two opacity animations on one element
 * run on the page's main thread for good; so the flicker starts on the panel once the entry is
 * over (until then the entry's fade hid it), with the start time it would have had, and both
 * run on the compositor.
 */
function useEntryThenFlicker(minimal: boolean) {
  const box = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const entry = useRef<CSSAnimation | null>(null);
  const [entered, setEntered] = useState(false);
  const startedAt = useRef<CSSNumberish | null>(null);

  useEffect(() => {
    if (minimal) setEntered(false);
  }, [minimal]);

  useLayoutEffect(() => {
    if (!entered || startedAt.current === null) return;
    const flicker = cssAnimation(panel.current, "holoFlicker");
    // Held with the rest of the frame while the frame is not drawn (setting a start time would set
    // it going there): it runs from where it stands once the frame shows.
    if (flicker && flicker.playState !== "paused") flicker.startTime = startedAt.current;
  }, [entered]);

  const onAnimationStart = (e: AnimationEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || e.animationName !== "slideIn") return;
    entry.current = cssAnimation(box.current, "slideIn") ?? null;
  };
  const onAnimationEnd = (e: AnimationEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || e.animationName !== "slideIn") return;
    startedAt.current = entry.current?.startTime ?? null;
    setEntered(true);
  };
  return { box, panel, entered, onAnimationStart, onAnimationEnd };
}

function ActionButton({ item, minimal }: { item: NewsItem; minimal: boolean }) {
  const [hover, setHover] = useState(false);
  if (item.actionEnabled === false || !item.actionLabel) return null;
  const ac = item.accentColor;
  const url = item.actionUrl ?? "";
  const hasUrl = url !== "";
  const base: CSSProperties = {
    fontSize: 11,
    fontWeight: 700,
    textTransform: "uppercase",
    letterSpacing: "0.1em",
    borderRadius: 6,
    padding: "8px 16px",
    display: "flex",
    alignItems: "center",
    gap: 8,
    transition: "all 0.25s",
    cursor: hasUrl ? "pointer" : "not-allowed",
    flexShrink: 0,
  };
  let look: CSSProperties;
  if (minimal) {
    look = hasUrl
      ? { color: "#fff", background: "var(--accent)", border: "none", opacity: hover ? 0.85 : 1 }
      : { color: "var(--text-mute)", background: "var(--bg-elevated)", border: "none" };
  } else if (hasUrl) {
    look = hover
      ? {
          color: "var(--text)",
          background: accentTint(ac, 0.22),
          border: `1px solid ${accentTint(ac, 0.3)}`,
          textShadow: `0 0 8px ${accentTint(ac, 0.4)}`,
          boxShadow: `0 0 20px ${accentTint(ac, 0.35)}, inset 0 0 15px ${accentTint(ac, 0.18)}`,
        }
      : {
          color: accentVar(ac),
          background: accentTint(ac, 0.08),
          border: `1px solid ${accentTint(ac, 0.3)}`,
          textShadow: `0 0 8px ${accentTint(ac, 0.4)}`,
          boxShadow: `0 0 12px ${accentTint(ac, 0.12)}, inset 0 0 10px ${accentTint(ac, 0.08)}`,
        };
  } else {
    look = {
      color: "var(--text-mute)",
      background: "rgba(var(--text-mute-rgb), 0.06)",
      border: "1px solid var(--text-mute)",
    };
  }
  return (
    <button
      type="button"
      data-testid="news-action"
      disabled={!hasUrl}
      title={hasUrl ? url : "Ссылка не задана"}
      onMouseEnter={() => hasUrl && setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={() => {
        if (hasUrl) void openExternal(url);
      }}
      style={{ ...base, ...look }}
    >
      {hasUrl ? item.actionLabel : "СКОРО"}
      {hasUrl && (
        <svg width={10} height={10} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={3}>
          <polyline points="9 6 15 12 9 18" />
        </svg>
      )}
    </button>
  );
}

export function NewsDetailCard({ item, theme = "dark" }: NewsDetailCardProps) {
  const minimal = theme === "minimal";
  const ac = item.accentColor;
  const A = accentVar(ac);
  const title = item.title ?? "";
  const description = item.description ?? "";
  // Read once per text: the check and the formatted display share one reading.
  const doc = useMemo(() => parseMarkup(description), [description]);
  const markup = doc.hasMarkup;
  const [revealed, setRevealed] = useState(false);
  const formatted = markup && (revealed || minimal);
  const bodyRef = useRef<HTMLDivElement>(null);
  const moreBelow = useMoreBelow(bodyRef);
  const entry = useEntryThenFlicker(minimal);

  const frame: CSSProperties = minimal
    ? { border: "1px solid var(--border)", boxShadow: "0 4px 16px rgba(26, 43, 76, 0.06)", background: "none" }
    : {
        border: `1px solid ${accentTint(ac, 0.35)}`,
        boxShadow: `0 0 40px ${accentTint(ac, 0.08)}, inset 0 0 0 1px ${accentTint(ac, 0.12)}, inset 0 0 30px ${accentTint(ac, 0.05)}`,
        background: [
          `radial-gradient(circle at 85% 0%, ${accentTint(ac, 0.14)}, transparent 55%)`,
          `radial-gradient(circle at 10% 100%, ${accentTint(ac, 0.08)}, transparent 50%)`,
          `linear-gradient(${accentTint(ac, 0.03)} 1px, transparent 1px)`,
          `linear-gradient(90deg, ${accentTint(ac, 0.03)} 1px, transparent 1px)`,
          "linear-gradient(165deg, var(--holo-grad-from) 0%, var(--holo-grad-to) 100%)",
        ].join(", "),
        backgroundSize: "100% 100%, 100% 100%, 34px 34px, 34px 34px, 100% 100%",
        animation: entry.entered ? HOLO_ANIMATION : undefined,
      };

  return (
    <div
      ref={entry.box}
      // Once in, the box drops its finished entry: WebKit keeps drawing a box that holds one.
      className={minimal || entry.entered ? undefined : "anim-in"}
      onAnimationStart={entry.onAnimationStart}
      onAnimationEnd={entry.onAnimationEnd}
      style={{ height: "100%", minHeight: 0, minWidth: 0 }}
    >
      <div
        ref={entry.panel}
        data-testid="news-detail"
        data-item={item.id}
        style={{
          position: "relative",
          display: "flex",
          flexDirection: "column",
          height: "100%",
          minHeight: 0,
          borderRadius: 16,
          overflow: "hidden",
          ...frame,
        }}
      >
        {!minimal && (
          <>
            <div
              style={{
                position: "absolute",
                inset: 0,
                zIndex: 4,
                pointerEvents: "none",
                // Black lines: multiplying by black is plain compositing at the lines' alpha, without a blend group.
                background: scanLines("rgba(0,0,0,0.18)", 4, 0),
              }}
            />
            {/* The beam rides at the top of a card-sized sheet that the compositor moves by the card's height. */}
            <div
              style={{
                position: "absolute",
                inset: 0,
                zIndex: 5,
                pointerEvents: "none",
                animation: "holoScan 5s linear infinite",
              }}
            >
              <div
                style={{
                  height: 2,
                  background: `linear-gradient(90deg, transparent, ${A}, transparent)`,
                  boxShadow: `0 0 12px ${A}, 0 0 24px ${accentTint(ac, 0.5)}`,
                }}
              />
            </div>
            <HoloCorner colorVar={A} position="tl" />
            <HoloCorner colorVar={A} position="tr" />
            <HoloCorner colorVar={A} position="bl" />
            <HoloCorner colorVar={A} position="br" />
            <div
              style={{
                position: "absolute",
                top: 0,
                left: "10%",
                width: "80%",
                height: 2,
                zIndex: 6,
                pointerEvents: "none",
                background: `linear-gradient(90deg, transparent, ${A}, transparent)`,
                opacity: 0.6,
              }}
            />
            <div
              data-testid="news-system-line"
              style={{
                position: "absolute",
                top: 16,
                right: 42,
                zIndex: 6,
                fontSize: 8,
                letterSpacing: "0.25em",
                fontFamily: "var(--font-mono)",
                color: A,
                opacity: 0.6,
              }}
            >
              HOLO://{item.systemId}
            </div>
          </>
        )}

        <div
          style={{
            position: "relative",
            zIndex: 7,
            height: "100%",
            minHeight: 0,
            display: "flex",
            flexDirection: "column",
            padding: "26px 34px 20px 26px",
          }}
        >
          <div style={{ display: "flex", alignItems: "flex-start", gap: 18, marginBottom: 18 }}>
            <div style={{ position: "relative", width: 64, height: 64, flexShrink: 0 }}>
              {!minimal && (
                <div
                  style={{
                    position: "absolute",
                    inset: -8,
                    borderRadius: "50%",
                    background: `radial-gradient(circle, ${accentTint(ac, 0.35)}, transparent 65%)`,
                    animation: "blink 3s ease-in-out infinite",
                  }}
                />
              )}
              <div
                className={minimal ? undefined : "anim-float"}
                style={{
                  position: "relative",
                  width: 64,
                  height: 64,
                  borderRadius: 14,
                  display: "flex",
                  alignItems: "center",
                  justifyContent: "center",
                  ...(minimal
                    ? { background: "var(--bg-void)", border: "1px solid var(--border)", color: "var(--accent)" }
                    : {
                        background: `linear-gradient(135deg, ${accentTint(ac, 0.18)}, rgba(0,0,0,0.6))`,
                        border: `1px solid ${accentTint(ac, 0.45)}`,
                        color: A,
                        boxShadow: `0 0 20px ${accentTint(ac, 0.25)}, inset 0 0 15px ${accentTint(ac, 0.12)}`,
                        textShadow: `0 0 10px ${A}`,
                      }),
                }}
              >
                <NewsIcon name={item.icon} />
              </div>
            </div>
            <div className="row-fill">
              <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 6 }}>
                <span
                  style={{
                    fontSize: 9,
                    fontWeight: 700,
                    letterSpacing: "0.1em",
                    padding: "3px 10px",
                    borderRadius: 4,
                    textTransform: "uppercase",
                    color: A,
                    background: accentTint(ac, 0.14),
                    border: `1px solid ${accentTint(ac, 0.35)}`,
                    boxShadow: `0 0 10px ${accentTint(ac, 0.15)}`,
                  }}
                >
                  {item.status}
                </span>
                <span style={{ fontSize: 10, color: "var(--text-mute)" }}>{item.timestamp}</span>
              </div>
              <ScrambleText
                text={title}
                speed={40}
                startDelay={150}
                instant={minimal}
                className="font-display"
                style={{
                  fontSize: 20,
                  fontWeight: 700,
                  color: "var(--text)",
                  lineHeight: 1.1,
                  textTransform: "uppercase",
                  letterSpacing: "0.03em",
                  minHeight: "1.1em",
                  textShadow: minimal ? undefined : `0 0 18px ${accentTint(ac, 0.5)}, 0 0 40px ${accentTint(ac, 0.2)}`,
                }}
              />
              <div
                style={{
                  fontSize: 10,
                  color: A,
                  marginTop: 4,
                  letterSpacing: "0.12em",
                  opacity: 0.85,
                  textShadow: minimal ? undefined : `0 0 8px ${accentTint(ac, 0.4)}`,
                }}
              >
                {item.subtitle}
              </div>
            </div>
          </div>

          <div
            ref={bodyRef}
            className="no-scrollbar"
            data-testid="news-body"
            data-more-below={moreBelow}
            style={{
              flex: 1,
              minHeight: 0,
              overflowY: "auto",
              ...(moreBelow ? { maskImage: FADE_AT_BOTTOM, WebkitMaskImage: FADE_AT_BOTTOM } : {}),
              background: "var(--term-bg)",
              borderRadius: 10,
              padding: "16px 18px",
              ...(minimal
                ? { border: "1px solid var(--border)" }
                : { border: `1px solid ${accentTint(ac, 0.15)}`, boxShadow: `inset 0 0 20px ${accentTint(ac, 0.06)}` }),
            }}
          >
            {!minimal && (
              <div style={{ display: "flex", alignItems: "center", gap: 2, marginBottom: 10 }}>
                {STATUS_SQUARES.map((o, i) => (
                  <span key={i} style={{ width: 3, height: 3, background: A, opacity: o }} />
                ))}
                <span
                  style={{
                    fontSize: 9,
                    color: A,
                    letterSpacing: "0.2em",
                    textTransform: "uppercase",
                    opacity: 0.7,
                    fontFamily: "var(--font-mono)",
                    marginLeft: 8,
                  }}
                >
                  // {item.systemId} // STREAM ACTIVE
                </span>
                <span
                  style={{
                    marginLeft: "auto",
                    width: 5,
                    height: 5,
                    borderRadius: "50%",
                    background: A,
                    boxShadow: `0 0 8px ${A}`,
                    animation: "blink 1.2s ease-in-out infinite",
                  }}
                />
              </div>
            )}
            {formatted ? (
              <MiniMarkdown
                text={description}
                parsed={doc}
                style={{
                  fontSize: 13,
                  color: "var(--text-dim)",
                  lineHeight: 1.7,
                  fontFamily: "var(--font-mono)",
                  wordBreak: "break-word",
                  animation: "fadeIn 0.5s ease",
                }}
              />
            ) : (
              <ScrambleText
                text={description}
                speed={revealSpeed(description.length)}
                startDelay={350}
                instant={minimal}
                onComplete={() => setRevealed(true)}
                style={{
                  fontSize: 13,
                  color: "var(--text-dim)",
                  lineHeight: 1.7,
                  fontFamily: "var(--font-mono)",
                  whiteSpace: "pre-wrap",
                  wordBreak: "break-word",
                }}
              />
            )}
          </div>

          <div
            style={{
              display: "flex",
              alignItems: "center",
              justifyContent: "space-between",
              gap: 12,
              paddingTop: 16,
              marginTop: 16,
              borderTop: minimal ? "1px solid var(--border)" : `1px solid ${accentTint(ac, 0.14)}`,
            }}
          >
            <div style={{ display: "flex", alignItems: "center", gap: 6, color: "var(--text-mute)" }}>
              <MetaIcon name={item.metaIcon} />
              <span style={{ fontSize: 10 }}>{item.metaText}</span>
            </div>
            <ActionButton item={item} minimal={minimal} />
          </div>
        </div>
      </div>
    </div>
  );
}
