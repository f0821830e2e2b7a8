import { Fragment, useMemo, type CSSProperties, type ReactNode } from "react";
import { linkPressHandlers } from "../shell/external";
import { isWebAddress, parseBlocks, parseInline, type InlineRun } from "./markup";

export interface MiniMarkdownProps {
  text: string | null | undefined;
  style?: CSSProperties;
}

function Link({ label, url }: { label: string; url: string }) {
  const safe = isWebAddress(url);
  return (
    <a
      href={safe ? url : undefined}
      target="_blank"
      rel="noopener noreferrer"
      {...linkPressHandlers(url)}
      style={{ color: "var(--accent)", textDecoration: "underline", cursor: safe ? "pointer" : "default" }}
    >
      {label}
    </a>
  );
}

function renderRun(run: InlineRun, key: number): ReactNode {
  switch (run.t) {
    case "b":
      return (
        <strong key={key} style={{ fontWeight: 700, color: "var(--text)" }}>
          {run.v}
        </strong>
      );
    case "i":
      return (
        <em key={key} style={{ fontStyle: "italic", color: "var(--text)" }}>
          {run.v}
        </em>
      );
    case "code":
      return (
        <code
          key={key}
          style={{
            background: "var(--bg-elevated)",
            border: "1px solid var(--border)",
            borderRadius: 4,
            padding: "1px 5px",
            fontSize: "0.92em",
            color: "var(--accent)",
          }}
        >
          {run.v}
        </code>
      );
    case "link":
      return <Link key={key} label={run.v} url={run.url} />;
    default:
      return <Fragment key={key}>{run.v}</Fragment>;
  }
}

function renderLines(lines: string[]): ReactNode {
  return lines.map((line, i) => (
    <Fragment key={i}>
      {i > 0 && " "}
      {parseInline(line).map(renderRun)}
    </Fragment>
  ));
}

export function MiniMarkdown({ text, style }: MiniMarkdownProps) {
  // A long text is parsed and built once; a render for another reason (the theme) reuses it.
  const blocks = useMemo(() => renderBlocks(text), [text]);
  return <div style={style}>{blocks}</div>;
}

function renderBlocks(text: string | null | undefined): ReactNode {
  return parseBlocks(text).map((block, i) =>
    block.type === "li" ? (
      <div key={i} style={{ display: "flex", gap: 8, marginBottom: 6 }}>
        <span style={{ color: "var(--accent)", textShadow: "0 0 6px rgba(var(--accent-rgb),0.5)", flexShrink: 0 }}>▸</span>
        <span>{renderLines(block.lines)}</span>
      </div>
    ) : (
      <p key={i} style={{ marginBottom: block.lines.length ? 10 : 0 }}>
        {renderLines(block.lines)}
      </p>
    ),
  );
}
