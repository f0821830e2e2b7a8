import { Fragment, useMemo, type CSSProperties, type ReactNode } from "react";
import { linkPressHandlers, webAddressOf } from "../shell/external";
import { parseMarkup, type InlineRun, type MarkupDocument } from "./markup";

export interface MiniMarkdownProps {
  text: string | null | undefined;
  /** The text as already read (parseMarkup), so that a caller that has read it need not read it again. */
  parsed?: MarkupDocument;
  style?: CSSProperties;
}

function Link({ label, url }: { label: string; url: string }) {
  const address = webAddressOf(url);
  const safe = address !== null;
  return (
    <a
      href={address ?? undefined}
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

function renderLines(lines: InlineRun[][]): ReactNode {
  return lines.map((runs, i) => (
    <Fragment key={i}>
      {i > 0 && " "}
      {runs.map(renderRun)}
    </Fragment>
  ));
}

export function MiniMarkdown({ text, parsed, style }: MiniMarkdownProps) {
  // A long text is parsed and built once; a render for another reason (the theme) reuses it.
  const blocks = useMemo(() => renderBlocks(parsed ?? parseMarkup(text)), [text, parsed]);
  return <div style={style}>{blocks}</div>;
}

function renderBlocks(doc: MarkupDocument): ReactNode {
  return doc.blocks.map((block, i) =>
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
