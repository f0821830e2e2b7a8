import { CODE_WORDS } from "./codeLines";

export type CodeTokenType = "comment" | "string" | "number" | "keyword" | "plain";

export interface CodeToken {
  text: string;
  type: CodeTokenType;
}

export const CODE_COLORS: Record<CodeTokenType, string> = {
  comment: "rgba(120, 160, 140, 0.35)",
  string: "#c9b56a",
  number: "#7ecb8e",
  keyword: "#4fc48f",
  plain: "#86b899",
};

const COMMENT = /\/\/.*/y;
const STRING = /"[^"]*"|'[^']*'|`[^`]*`/y;
const NUMBER = /\b\d+\b/y;
const WORD = /[A-Za-z_][A-Za-z0-9_]*/y;
const SPACE = /\s+/y;

function matchAt(re: RegExp, line: string, at: number): string | null {
  re.lastIndex = at;
  const m = re.exec(line);
  return m ? m[0] : null;
}

/** Splits one line of the terminal into coloured tokens; the first rule that matches at a position wins. */
export function tokenizeCode(line: string): CodeToken[] {
  const tokens: CodeToken[] = [];
  let at = 0;
  while (at < line.length) {
    let text: string | null;
    let type: CodeTokenType;
    if ((text = matchAt(COMMENT, line, at)) !== null) type = "comment";
    else if ((text = matchAt(STRING, line, at)) !== null) type = "string";
    else if ((text = matchAt(NUMBER, line, at)) !== null) type = "number";
    else if ((text = matchAt(WORD, line, at)) !== null) type = CODE_WORDS.has(text) ? "keyword" : "plain";
    else if ((text = matchAt(SPACE, line, at)) !== null) type = "plain";
    else {
      text = line[at];
      type = "plain";
    }
    tokens.push({ text, type });
    at += text.length;
  }
  return tokens;
}
