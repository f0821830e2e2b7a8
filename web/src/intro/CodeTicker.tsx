import { memo, useEffect, useState } from "react";
import { CODE_LINES } from "./codeLines";
import { CODE_COLORS, tokenizeCode } from "./tokenizeCode";

export interface CodeTickerProps {
  color?: string;
  fontSize?: number;
  typingSpeed?: number;
  maxLines?: number;
}

interface ShownLine {
  /** Running number from 1; the identity that lets only new lines animate. */
  n: number;
  text: string;
}

/** Appends the line with running number n to the window of the newest maxLines lines. */
export function appendLine(lines: ShownLine[], maxLines: number): ShownLine[] {
  const n = lines.length ? lines[lines.length - 1].n + 1 : 1;
  const next = [...lines, { n, text: CODE_LINES[(n - 1) % CODE_LINES.length] }];
  return next.length > maxLines ? next.slice(next.length - maxLines) : next;
}

export function CodeTicker({ color = "#02d7f3", fontSize = 4, typingSpeed = 70, maxLines = 15 }: CodeTickerProps) {
  const [lines, setLines] = useState<ShownLine[]>([]);

  useEffect(() => {
    const timer = setInterval(() => setLines((prev) => appendLine(prev, maxLines)), typingSpeed);
    return () => clearInterval(timer);
  }, [typingSpeed, maxLines]);

  return (
    <div
      data-testid="code-ticker"
      style={{
        fontFamily: "var(--font-mono)",
        fontSize,
        lineHeight: `${fontSize + 3}px`,
        padding: "6px 0",
        color: CODE_COLORS.plain,
        whiteSpace: "pre",
        overflow: "hidden",
        height: "100%",
        // A new line lays out and paints only the terminal's own box.
        contain: "strict",
        // Lines stand on the bottom edge: when they outgrow the panel the oldest are cut, never the cursor.
        display: "flex",
        flexDirection: "column",
        justifyContent: "flex-end",
      }}
    >
      {lines.map((line, i) => (
        <Line key={line.n} text={line.text} cursor={i === lines.length - 1 ? color : null} fontSize={fontSize} />
      ))}
    </div>
  );
}

/** One shown line; drawn again only when the cursor comes or goes, not on every tick. */
const Line = memo(function Line({ text, cursor, fontSize }: { text: string; cursor: string | null; fontSize: number }) {
  return (
    <div style={{ animation: "codeLineIn 0.2s ease", paddingLeft: 6 }}>
      {tokenizeCode(text).map((tok, k) => (
        <span key={k} style={{ color: CODE_COLORS[tok.type] }}>
          {tok.text}
        </span>
      ))}
      {cursor !== null && (
        <span
          data-testid="code-cursor"
          style={{
            display: "inline-block",
            width: 5,
            height: fontSize + 2,
            marginLeft: 2,
            background: cursor,
            boxShadow: `0 0 6px ${cursor}`,
            verticalAlign: "middle",
            animation: "blink 0.9s steps(2) infinite",
          }}
        />
      )}
    </div>
  );
});
