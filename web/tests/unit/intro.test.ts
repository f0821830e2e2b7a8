import { describe, expect, it } from "vitest";
import { particleUp } from "../../src/intro/Backdrop";
import { appendLine } from "../../src/intro/CodeTicker";
import { CODE_LINES, CODE_WORDS } from "../../src/intro/codeLines";
import { SLICE_LAYERS } from "../../src/intro/logo";
import { chartX, pacedKeyframes, walkSeries, walkStep } from "../../src/intro/telemetry";
import { tokenizeCode } from "../../src/intro/tokenizeCode";

describe("tokenizeCode", () => {
  it.each([
    ["    // расшифровка AES-256", [["    ", "plain"], ["// расшифровка AES-256", "comment"]]],
    ["  return 0;", [["  ", "plain"], ["return", "keyword"], [" ", "plain"], ["0", "number"], [";", "plain"]]],
    ['x = "a // b"; // c', [["x", "plain"], [" ", "plain"], ["=", "plain"], [" ", "plain"], ['"a // b"', "string"], [";", "plain"], [" ", "plain"], ["// c", "comment"]]],
    ["'it`s' `t'x`", [["'it`s'", "string"], [" ", "plain"], ["`t'x`", "string"]]],
    // an unclosed quote is a plain character, the rest tokenised as usual
    ['"open const', [['"', "plain"], ["open", "plain"], [" ", "plain"], ["const", "keyword"]]],
    // digits inside a word are part of the word; a number glued to letters is not a number
    ["u32 3rd 42", [["u32", "keyword"], [" ", "plain"], ["3", "plain"], ["rd", "plain"], [" ", "plain"], ["42", "number"]]],
    ["_id fn", [["_id", "plain"], [" ", "plain"], ["fn", "keyword"]]],
    ["", []],
  ])("%j", (line, expected) => {
    expect(tokenizeCode(line).map((t) => [t.text, t.type])).toEqual(expected);
  });

  it("loses no character of any terminal line", () => {
    for (const line of CODE_LINES) expect(tokenizeCode(line).map((t) => t.text).join("")).toBe(line);
  });
});

describe("terminal content", () => {
  it("has 51 lines, the longest 38 characters, and 45 keywords", () => {
    expect(CODE_LINES).toHaveLength(51);
    expect(Math.max(...CODE_LINES.map((l) => l.length))).toBe(38);
    expect(CODE_WORDS.size).toBe(45);
  });

  it("keeps the newest 15 lines and wraps to the first line after the 51st", () => {
    let lines: ReturnType<typeof appendLine> = [];
    for (let i = 0; i < 15; i++) lines = appendLine(lines, 15);
    expect(lines.map((l) => l.n)).toEqual(Array.from({ length: 15 }, (_, i) => i + 1));
    lines = appendLine(lines, 15);
    expect(lines[0].n).toBe(2);
    expect(lines).toHaveLength(15);
    for (let i = 16; i < 52; i++) lines = appendLine(lines, 15);
    const last = lines[lines.length - 1];
    expect(last.n).toBe(52);
    expect(last.text).toBe(CODE_LINES[0]);
  });
});

describe("logo and chart", () => {
  it("spreads 28 slices from -6.75 to 6.75 px in 0.5 px steps", () => {
    expect(SLICE_LAYERS).toHaveLength(28);
    expect(SLICE_LAYERS[0].z).toBeCloseTo(-6.75);
    expect(SLICE_LAYERS[27].z).toBeCloseTo(6.75);
    expect(SLICE_LAYERS[1].z - SLICE_LAYERS[0].z).toBeCloseTo(0.5);
  });

  it("keeps the walk inside 14..66 and spaces points over 200 units", () => {
    let v = 40;
    for (let i = 0; i < 5000; i++) {
      v = walkStep(v);
      expect(v).toBeGreaterThanOrEqual(14);
      expect(v).toBeLessThanOrEqual(66);
    }
    expect(walkStep(66.5)).toBeLessThanOrEqual(66);
    expect(walkSeries(12)).toHaveLength(12);
    expect([chartX(0, 12), chartX(11, 12)]).toEqual([0, 200]);
  });

  it("times the chart's dot by distance travelled, so that it keeps one speed along the line", () => {
    // legs of 5, 10 and 5 units
    const frames = pacedKeyframes([[0, 0], [3, 4], [9, 12], [12, 16]], [12, 16]);
    expect(frames.map((f) => f.offset)).toEqual([0, 0.25, 0.75, 1]);
    expect(frames[1].transform).toBe("translate(25%, 25%)");
  });
});

describe("particles' rise", () => {
  // [offset, x px, y vh] of each key frame that places the particle
  const places = (height: number) =>
    [...particleUp(height).matchAll(/([\d.]+)%\{transform:translate\(([-\d.]+)px,([-\d.]+)vh\)/g)].map((m) => m.slice(1).map(Number));

  it.each([800, 801, 1080])("holds each pixel of its way from where the written rise reaches it, %i px high", (height) => {
    const n = Math.round(1.2 * height);
    const held = places(height);
    expect(held).toHaveLength(2 * n + 1);
    for (let k = 0; k < n; k++) {
      const [[start, x, y], [end, x2, y2]] = [held[2 * k], held[2 * k + 1]];
      // from its moment on (never after it), until just before the next one
      expect(start).toBeLessThanOrEqual((100 * k) / n);
      expect(start).toBeCloseTo((100 * k) / n, 6);
      expect(end).toBeCloseTo((100 * (k + 1)) / n, 3);
      expect([x2, y2]).toEqual([x, y]);
      // where the written rise (110 vh up to -10 vh, 24 px aside) is then, a pixel apart
      expect(x).toBeCloseTo((24 * k) / n, 5);
      expect(y).toBeCloseTo(110 - (120 * k) / n, 5);
    }
    expect(held[2 * n]).toEqual([100, 24, -10]);
    // fading in and out as written
    expect(particleUp(height)).toMatch(/\b0%\{[^}]*opacity:0\}.*\b8%\{opacity:0\.7\}.*\b92%\{opacity:0\.7\}/);
  });
});
