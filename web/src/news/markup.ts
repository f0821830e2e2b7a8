// The small markup that catalog news descriptions may carry. Parsing only:
// the result is data that components turn into elements, never HTML text.
//
// Every form is found by looking up the next mark of a kind from a table made
// once per text, so a text is read in time that grows with its length whatever
// it holds (a run of "[" or "[a](" costs no more than plain text).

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

/** A text read once: its blocks with their lines' runs, and whether it holds markup at all. */
export interface MarkupDocument {
  blocks: { type: "p" | "li"; lines: InlineRun[][] }[];
  hasMarkup: boolean;
}

/** Counts the scanner's steps; tests read it to see that the work follows the text's length. */
export interface StepMeter {
  steps: number;
}

const NONE = -1;
const STAR = 42; // *
const TICK = 96; // `
const OPEN_BRACKET = 91; // [
const CLOSE_BRACKET = 93; // ]
const OPEN_PAREN = 40; // (
const CLOSE_PAREN = 41; // )
const BANG = 33; // !
const LINE_FEED = 10;

/** Where the marks of a text are: for each position the next of each kind, and each "(" its partner. */
interface Marks {
  text: string;
  nextStar: Int32Array;
  nextTick: Int32Array;
  nextCloseBracket: Int32Array;
  nextCloseParen: Int32Array;
  nextStarOrLineFeed: Int32Array;
  /** For an "(" the ")" that closes it with the parentheses between balanced, else NONE. */
  closingParen: Int32Array;
}

function marksOf(text: string, meter?: StepMeter): Marks {
  const n = text.length;
  const nextStar = new Int32Array(n + 1);
  const nextTick = new Int32Array(n + 1);
  const nextCloseBracket = new Int32Array(n + 1);
  const nextCloseParen = new Int32Array(n + 1);
  const nextStarOrLineFeed = new Int32Array(n + 1);
  const closingParen = new Int32Array(n).fill(NONE);
  let star = NONE;
  let tick = NONE;
  let bracket = NONE;
  let paren = NONE;
  let starOrFeed = NONE;
  nextStar[n] = nextTick[n] = nextCloseBracket[n] = nextCloseParen[n] = nextStarOrLineFeed[n] = NONE;
  for (let i = n - 1; i >= 0; i--) {
    if (meter) meter.steps++;
    const c = text.charCodeAt(i);
    if (c === STAR) star = starOrFeed = i;
    else if (c === TICK) tick = i;
    else if (c === CLOSE_BRACKET) bracket = i;
    else if (c === CLOSE_PAREN) paren = i;
    else if (c === LINE_FEED) starOrFeed = i;
    nextStar[i] = star;
    nextTick[i] = tick;
    nextCloseBracket[i] = bracket;
    nextCloseParen[i] = paren;
    nextStarOrLineFeed[i] = starOrFeed;
  }
  // A ")" closes the nearest "(" still open: the partner of every "(" in one pass.
  const open: number[] = [];
  for (let i = 0; i < n; i++) {
    if (meter) meter.steps++;
    const c = text.charCodeAt(i);
    if (c === OPEN_PAREN) open.push(i);
    else if (c === CLOSE_PAREN && open.length > 0) closingParen[open.pop() as number] = i;
  }
  return { text, nextStar, nextTick, nextCloseBracket, nextCloseParen, nextStarOrLineFeed, closingParen };
}

/** A form found at a position: its kind, its inner text's bounds, where it ends, and a link's address. */
interface Found {
  t: "b" | "code" | "link" | "i";
  from: number;
  to: number;
  end: number;
  urlFrom?: number;
  urlTo?: number;
}

/** The next mark from `from` when it lies before `limit`. */
const within = (table: Int32Array, from: number, limit: number) => {
  const at = from < table.length ? table[from] : NONE;
  return at !== NONE && at < limit ? at : NONE;
};

/** "**", one or more characters other than "*", "**". */
function boldAt(m: Marks, i: number, limit: number): Found | null {
  if (m.text.charCodeAt(i) !== STAR || m.text.charCodeAt(i + 1) !== STAR) return null;
  const k = within(m.nextStar, i + 2, limit);
  if (k === NONE || k === i + 2 || k + 1 >= limit || m.text.charCodeAt(k + 1) !== STAR) return null;
  return { t: "b", from: i + 2, to: k, end: k + 2 };
}

/** A backquote, one or more characters other than a backquote, a backquote. */
function codeAt(m: Marks, i: number, limit: number): Found | null {
  if (m.text.charCodeAt(i) !== TICK) return null;
  const k = within(m.nextTick, i + 1, limit);
  if (k === NONE || k === i + 1) return null;
  return { t: "code", from: i + 1, to: k, end: k + 1 };
}

/**
 * "[", a label without "]", "](", an address, ")". The address ends at the ")" that balances
 * its "(", so "A_(b)" stays whole; without one, at the first ")". A "[" right after "!" is an
 * image form, which this markup does not draw: it stays text.
 */
function linkAt(m: Marks, i: number, start: number, limit: number): Found | null {
  if (m.text.charCodeAt(i) !== OPEN_BRACKET) return null;
  if (i > start && m.text.charCodeAt(i - 1) === BANG) return null;
  const k = within(m.nextCloseBracket, i + 1, limit);
  if (k === NONE || k === i + 1 || k + 1 >= limit || m.text.charCodeAt(k + 1) !== OPEN_PAREN) return null;
  const balanced = m.closingParen[k + 1];
  const close = balanced !== NONE && balanced < limit ? balanced : within(m.nextCloseParen, k + 2, limit);
  if (close === NONE || close === k + 2) return null;
  return { t: "link", from: i + 1, to: k, end: close + 1, urlFrom: k + 2, urlTo: close };
}

/** "*", one or more characters other than "*" and line breaks, "*". */
function italicAt(m: Marks, i: number, limit: number): Found | null {
  if (m.text.charCodeAt(i) !== STAR) return null;
  const k = within(m.nextStarOrLineFeed, i + 1, limit);
  if (k === NONE || k === i + 1 || m.text.charCodeAt(k) !== STAR) return null;
  return { t: "i", from: i + 1, to: k, end: k + 1 };
}

/** At one position bold beats code beats link beats italic. */
function formAt(m: Marks, i: number, start: number, limit: number): Found | null {
  return boldAt(m, i, limit) ?? codeAt(m, i, limit) ?? linkAt(m, i, start, limit) ?? italicAt(m, i, limit);
}

/** The runs of the text between start and limit, scanned from the left; runs do not nest. */
function runsOf(m: Marks, start: number, limit: number, meter?: StepMeter): InlineRun[] {
  const runs: InlineRun[] = [];
  const s = m.text;
  let last = start;
  for (let i = start; i < limit; ) {
    if (meter) meter.steps++;
    const f = formAt(m, i, start, limit);
    if (!f) {
      i++;
      continue;
    }
    if (i > last) runs.push({ t: "text", v: s.slice(last, i) });
    const v = s.slice(f.from, f.to);
    runs.push(f.t === "link" ? { t: "link", v, url: s.slice(f.urlFrom, f.urlTo) } : { t: f.t, v });
    last = i = f.end;
  }
  if (last < limit) runs.push({ t: "text", v: s.slice(last, limit) });
  return runs;
}

/** True when a bold, code or link form stands anywhere in the text (line breaks inside count). */
function holdsForm(m: Marks, meter?: StepMeter): boolean {
  const n = m.text.length;
  for (let i = 0; i < n; i++) {
    if (meter) meter.steps++;
    if (boldAt(m, i, n) || codeAt(m, i, n) || linkAt(m, i, 0, n)) return true;
  }
  return false;
}

const isBlank = (c: number) => c === 32 || (c >= 9 && c <= 13) || c === 0xa0 || c === 0xfeff || (c >= 0x2000 && c <= 0x200a) ||
  c === 0x1680 || c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000;

/** The lines of the text, each less its trailing white space, as bounds into the text. */
function linesOf(text: string, meter?: StepMeter): { start: number; end: number; rawEnd: number }[] {
  const lines: { start: number; end: number; rawEnd: number }[] = [];
  let start = 0;
  for (;;) {
    const feed = text.indexOf("\n", start);
    const rawEnd = feed === -1 ? text.length : feed;
    let end = rawEnd;
    while (end > start && isBlank(text.charCodeAt(end - 1))) {
      if (meter) meter.steps++;
      end--;
    }
    if (meter) meter.steps++;
    lines.push({ start, end, rawEnd });
    if (feed === -1) return lines;
    start = feed + 1;
  }
}

/** A list line: "-" and a white-space character at its start. */
const opensItem = (text: string, line: { start: number; end: number }) =>
  line.end - line.start >= 2 && text.charCodeAt(line.start) === 45 && isBlank(text.charCodeAt(line.start + 1));

/** Reads the text once: its blocks, each line's runs, and whether it holds markup. */
export function parseMarkup(text: string | null | undefined, meter?: StepMeter): MarkupDocument {
  const s = text ?? "";
  const m = marksOf(s, meter);
  const blocks: MarkupDocument["blocks"] = [];
  let listLine = false;
  for (const line of linesOf(s, meter)) {
    // "- " at the start of the line as written, before its trailing blanks are dropped.
    if (line.rawEnd - line.start >= 2 && s.charCodeAt(line.start) === 45 && s.charCodeAt(line.start + 1) === 32) listLine = true;
    if (opensItem(s, line)) {
      const from = s.charCodeAt(line.start + 1) === 32 ? line.start + 2 : line.start;
      blocks.push({ type: "li", lines: [runsOf(m, from, line.end, meter)] });
    } else if (line.end === line.start) {
      blocks.push({ type: "p", lines: [] });
    } else if (blocks.length > 0) {
      blocks[blocks.length - 1].lines.push(runsOf(m, line.start, line.end, meter));
    } else {
      blocks.push({ type: "p", lines: [runsOf(m, line.start, line.end, meter)] });
    }
  }
  return { blocks, hasMarkup: listLine || holdsForm(m, meter) };
}

export function parseInline(line: string, meter?: StepMeter): InlineRun[] {
  return runsOf(marksOf(line, meter), 0, line.length, meter);
}

/** True when the text carries a bold, code or link form, or a line that starts with "- ". */
export function hasMarkdown(text: string | null | undefined): boolean {
  return parseMarkup(text).hasMarkup;
}

export function parseBlocks(text: string | null | undefined): MarkupBlock[] {
  const s = text ?? "";
  const blocks: MarkupBlock[] = [];
  for (const line of linesOf(s)) {
    const shown = s.slice(line.start, line.end);
    if (opensItem(s, line)) blocks.push({ type: "li", lines: [shown.startsWith("- ") ? shown.slice(2) : shown] });
    else if (shown === "") blocks.push({ type: "p", lines: [] });
    else if (blocks.length > 0) blocks[blocks.length - 1].lines.push(shown);
    else blocks.push({ type: "p", lines: [shown] });
  }
  return blocks;
}

export { isWebAddress } from "../shell/external";
