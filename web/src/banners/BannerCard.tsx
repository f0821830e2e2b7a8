import { useState, type CSSProperties } from "react";
import type { Banner } from "../catalog/types";
import { accentTint, accentVar } from "../shared/accent";
import { openExternal } from "../shell/external";
import { trackClick } from "../tracking";

export interface BadgeStyle {
  bg: string;
  border: string;
  color: string;
}

export const BADGE_STYLES: Readonly<Record<string, BadgeStyle>> = {
  live: { bg: "rgba(0,229,255,0.12)", border: "var(--accent)", color: "var(--accent)" },
  new: { bg: "rgba(255,0,85,0.12)", border: "var(--accent-2)", color: "var(--accent-2)" },
  hot: { bg: "rgba(182,255,0,0.12)", border: "var(--accent-3)", color: "var(--accent-3)" },
  pro: { bg: "rgba(255,170,0,0.12)", border: "var(--accent-warm)", color: "var(--accent-warm)" },
};

/** An unknown badge type takes the muted neutral look instead of no colours at all. */
export const FALLBACK_BADGE: BadgeStyle = {
  bg: "rgba(var(--text-mute-rgb), 0.12)",
  border: "var(--text-mute)",
  color: "var(--text-mute)",
};

export function badgeStyleOf(type: string | undefined): BadgeStyle {
  return (type !== undefined && Object.hasOwn(BADGE_STYLES, type) ? BADGE_STYLES[type] : undefined) ?? FALLBACK_BADGE;
}

export interface BannerCardProps {
  banner: Banner;
  delay: number;
}

const ONE_LINE: CSSProperties = { whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" };

function Tick({ bottom, color }: { bottom: boolean; color: string }) {
  const edge = `1px solid ${color}`;
  return (
    <div
      style={{
        position: "absolute",
        zIndex: 4,
        right: 8,
        [bottom ? "bottom" : "top"]: 8,
        width: 12,
        height: 12,
        borderRight: edge,
        [bottom ? "borderBottom" : "borderTop"]: edge,
        pointerEvents: "none",
      }}
    />
  );
}

export function BannerCard({ banner, delay }: BannerCardProps) {
  const [hover, setHover] = useState(false);
  const [buttonHover, setButtonHover] = useState(false);
  const ac = banner.accentColor;
  const A = accentVar(ac);
  const link = banner.linkUrl ?? "";
  const hasLink = link !== "";
  const badge = badgeStyleOf(banner.badgeType);

  const go = () => {
    if (!hasLink) return;
    trackClick("banner", banner.id);
    void openExternal(link);
  };

  return (
    <div
      data-testid="banner-card"
      data-banner={banner.id}
      className="anim-in"
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        animationDelay: `${delay}s`,
        animationFillMode: "both",
        height: "100%",
        minHeight: 130,
        position: "relative",
        borderRadius: 12,
        overflow: "hidden",
        border: `1px solid ${accentTint(ac, hover ? 0.6 : 0.2)}`,
        background: "linear-gradient(135deg, var(--card-grad-from) 0%, var(--card-grad-to) 100%)",
        boxShadow: hover ? `0 8px 30px rgba(0,0,0,0.4), 0 0 20px ${accentTint(ac, 0.12)}` : "none",
        transition: "border-color 0.3s, box-shadow 0.3s",
      }}
    >
      <svg
        viewBox="0 0 490 300"
        preserveAspectRatio="none"
        style={{ position: "absolute", inset: 0, width: "100%", height: "100%", zIndex: 1, pointerEvents: "none" }}
      >
        <path d="M0 0 L130 0 L0 110 Z" fill={A} fillOpacity={0.08} />
        <path d="M0 110 L130 0" stroke={A} strokeWidth={1} strokeOpacity={0.3} fill="none" />
      </svg>
      <div
        style={{
          position: "absolute",
          inset: 0,
          zIndex: 2,
          pointerEvents: "none",
          background: `radial-gradient(circle at top right, ${accentTint(ac, 0.12)}, transparent 60%)`,
        }}
      />
      <div
        style={{
          position: "relative",
          zIndex: 3,
          display: "flex",
          height: "100%",
          padding: "8px 10px",
          gap: 10,
        }}
      >
        <div
          style={{
            width: 64,
            flexShrink: 0,
            borderRadius: 8,
            overflow: "hidden",
            border: `1px solid ${accentTint(ac, 0.35)}`,
            background: accentTint(ac, 0.06),
            boxShadow: `inset 0 0 12px ${accentTint(ac, 0.08)}`,
            padding: 6,
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
          }}
        >
          <img src={banner.image} alt={banner.title} style={{ maxWidth: "100%", maxHeight: "100%", objectFit: "contain" }} />
        </div>
        <div
          style={{
            flex: 1,
            minWidth: 0,
            display: "flex",
            flexDirection: "column",
            justifyContent: "space-between",
            gap: 4,
            // Clipped below only: in the narrowest window the button may reach into the card's padding.
            overflowX: "visible",
            overflowY: "clip",
          }}
        >
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <span
              data-testid="banner-badge"
              style={{
                fontSize: 8,
                letterSpacing: "0.15em",
                padding: "2px 8px",
                fontWeight: 700,
                borderRadius: 3,
                flexShrink: 0,
                background: badge.bg,
                border: `1px solid ${badge.border}`,
                color: badge.color,
              }}
            >
              {banner.badge}
            </span>
            <span
              title={banner.subtitle}
              style={{
                fontSize: 8,
                color: "var(--text-mute)",
                letterSpacing: "0.1em",
                textTransform: "uppercase",
                ...ONE_LINE,
              }}
            >
              {banner.subtitle}
            </span>
          </div>
          <h3
            className="font-display"
            title={banner.title}
            style={{
              fontSize: 13,
              fontWeight: 900,
              color: "var(--text)",
              lineHeight: 1.15,
              textShadow: `0 0 16px ${accentTint(ac, 0.3)}`,
              ...ONE_LINE,
            }}
          >
            {banner.title}
          </h3>
          <div
            title={banner.description}
            style={{
              fontSize: 9,
              color: "var(--text-dim)",
              lineHeight: 1.3,
              display: "-webkit-box",
              WebkitLineClamp: 2,
              WebkitBoxOrient: "vertical",
              overflow: "hidden",
            }}
          >
            {banner.description}
          </div>
          <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: 8 }}>
            <span
              data-testid="banner-meta"
              title={banner.meta || banner.action}
              style={{
                fontSize: 8,
                color: A,
                letterSpacing: "0.12em",
                textTransform: "uppercase",
                opacity: 0.8,
                fontFamily: "var(--font-mono)",
                ...ONE_LINE,
              }}
            >
              {banner.meta || banner.action}
            </span>
            <button
              type="button"
              data-testid="banner-button"
              disabled={!hasLink}
              title={hasLink ? link : "Рекламное место занято — свяжитесь с нами"}
              onClick={go}
              onMouseEnter={() => hasLink && setButtonHover(true)}
              onMouseLeave={() => setButtonHover(false)}
              style={{
                flexShrink: 0,
                fontSize: 9,
                fontWeight: 700,
                letterSpacing: "0.1em",
                textTransform: "uppercase",
                fontFamily: "var(--font-display)",
                padding: "5px 12px",
                borderRadius: 5,
                transition: "all 0.25s",
                cursor: hasLink ? "pointer" : "not-allowed",
                color: hasLink ? A : "var(--text-mute)",
                border: `1px solid ${hasLink ? A : "var(--text-mute)"}`,
                background: hasLink ? accentTint(ac, buttonHover ? 0.25 : 0.1) : "rgba(var(--text-mute-rgb), 0.05)",
                boxShadow: hasLink && buttonHover ? `0 0 14px ${accentTint(ac, 0.35)}` : "none",
              }}
            >
              {hasLink ? "ПЕРЕЙТИ" : "СКОРО"}
            </button>
          </div>
        </div>
      </div>
      <Tick bottom={false} color={accentTint(ac, 0.4)} />
      <Tick bottom color={accentTint(ac, 0.4)} />
    </div>
  );
}
