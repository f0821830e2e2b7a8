// The small markup that catalog news descriptions may carry. Parsing only:
// the result is data that components turn into elements, never HTML text.

export type InlineRun =
  | { t: "text"; v: string }
  | { t: "b"; v: string }
  | { t: "i"; v: string }
  | { t: "code"; v: string }
  | { t: "link"; v: string; url: string };

export interface MarkupBlock {
  type: "p" | "li";
  lines: string[];
}

// Alternatives in this order: at one position bold beats code beats link beats italic.
const INLINE = /\*\*([^*]+)\*\*|`([^`]+)`|\[([^\]]+)\]\(([^)]+)\)|\*([^*\n]+)\*/g;
const MARKUP_FORM = /\*\*[^*]+\*\*|`[^`]+`|\[[^\]]+\]\([^)]+\)/;
const LIST_LINE = /^- /m;

export function parseInline(line: string): InlineRun[] {
  const runs: InlineRun[] = [];
  let last = 0;
  for (const m of line.matchAll(INLINE)) {
    const at = m.index ?? 0;
    if (at > last) runs.push({ t: "text", v: line.slice(last, at) });
    if (m[1] !== undefined) runs.push({ t: "b", v: m[1] });
    else if (m[2] !== undefined) runs.push({ t: "code", v: m[2] });
    else if (m[3] !== undefined) runs.push({ t: "link", v: m[3], url: m[4] });
    else runs.push({ t: "i", v: m[5] });
    last = at + m[0].length;
  }
  if (last < line.length) runs.push({ t: "text", v: line.slice(last) });
  return runs;
}

/** True when the text carries a bold, code or link form, or a line that starts with "- ". */
export function hasMarkdown(text: string | null | undefined): boolean {
  const s = text ?? "";
  return MARKUP_FORM.test(s) || LIST_LINE.test(s);
}

export function parseBlocks(text: string | null | undefined): MarkupBlock[] {
  const blocks: MarkupBlock[] = [];
  for (const raw of (text ?? "").split("\n")) {
    const line = raw.replace(/\s+$/, "");
    if (/^-\s/.test(line)) {
      blocks.push({ type: "li", lines: [line.startsWith("- ") ? line.slice(2) : line] });
    } else if (line === "") {
      blocks.push({ type: "p", lines: [] });
    } else if (blocks.length > 0) {
      blocks[blocks.length - 1].lines.push(line);
    } else {
      blocks.push({ type: "p", lines: [line] });
    }
  }
  return blocks;
}

export { isWebAddress } from "../shell/external";
