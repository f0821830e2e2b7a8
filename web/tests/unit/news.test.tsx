import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cardText } from "../../src/news/cardText";
import { NewsDetailCard } from "../../src/news/NewsDetailCard";
import { hasMarkdown, parseBlocks, parseInline, parseMarkup, type StepMeter } from "../../src/news/markup";
import { MiniMarkdown } from "../../src/news/MiniMarkdown";
import { itemIndexAt, NewsSlider, stepDelta } from "../../src/news/NewsSlider";
import { PIECE_LENGTH, piecesOf, revealSpeed, scrambleFrame, ScrambleText, SCRAMBLE_CHARS } from "../../src/news/ScrambleText";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/**
 * Timers as a web view whose main thread is busy painting delivers them: each callback runs
 * `late` ms after its time, and a repeating timer re-arms from the moment it ran.
 */
function busyMainThread(late: number) {
  const { setTimeout: arm, clearTimeout: disarm } = globalThis;
  const repeats = new Map<object, ReturnType<typeof arm>>();
  vi.stubGlobal("setTimeout", (fn: () => void, ms = 0) => arm(fn, ms + late));
  vi.stubGlobal("setInterval", (fn: () => void, ms = 0) => {
    const key = {};
    const run = () => {
      repeats.set(key, arm(run, ms + late));
      fn();
    };
    repeats.set(key, arm(run, ms + late));
    return key;
  });
  vi.stubGlobal("clearInterval", (key: object) => {
    disarm(repeats.get(key));
    repeats.delete(key);
  });
}

describe("parseInline", () => {
  it.each([
    ["plain", [{ t: "text", v: "plain" }]],
    ["a **b** c", [{ t: "text", v: "a " }, { t: "b", v: "b" }, { t: "text", v: " c" }]],
    ["`x` and *y*", [{ t: "code", v: "x" }, { t: "text", v: " and " }, { t: "i", v: "y" }]],
    ["[сайт](https://k.example/a)", [{ t: "link", v: "сайт", url: "https://k.example/a" }]],
    // runs do not nest: code inside bold stays as written
    ["**a `b` c**", [{ t: "b", v: "a `b` c" }]],
    // empty forms are plain text
    ["**** and ``", [{ t: "text", v: "**** and ``" }]],
    // an unclosed mark is plain text
    ["**bold and `code", [{ t: "text", v: "**bold and `code" }]],
    ["*a **b** c*", [{ t: "i", v: "a " }, { t: "i", v: "b" }, { t: "i", v: " c" }]],
    ["2 * 3 * 4\n", [{ t: "text", v: "2 " }, { t: "i", v: " 3 " }, { t: "text", v: " 4\n" }]],
    ["<script>alert(1)</script>", [{ t: "text", v: "<script>alert(1)</script>" }]],
    // an address keeps its balanced parentheses; without a balance the first ")" ends it
    ["[x](javascript:alert(1))", [{ t: "link", v: "x", url: "javascript:alert(1)" }]],
    ["[Вики](https://w.example/A_(b)) и", [{ t: "link", v: "Вики", url: "https://w.example/A_(b)" }, { t: "text", v: " и" }]],
    ["[x](a(b) c", [{ t: "link", v: "x", url: "a(b" }, { t: "text", v: " c" }]],
    ["[x](a)b)", [{ t: "link", v: "x", url: "a" }, { t: "text", v: "b)" }]],
    // an image form is not drawn: it stays text, not "!" and a link
    ["см. ![схема](https://k.example/s.png)", [{ t: "text", v: "см. ![схема](https://k.example/s.png)" }]],
    ["![a](u) [b](v)", [{ t: "text", v: "![a](u) " }, { t: "link", v: "b", url: "v" }]],
  ])("%j", (line, runs) => {
    expect(parseInline(line)).toEqual(runs);
  });
});

describe("hasMarkdown", () => {
  it.each([
    ["a **b**", true],
    ["`c`", true],
    ["[l](u)", true],
    ["x\n- item", true],
    ["only *italic*", false],
    ["**across\nlines**", true],
    ["![x](https://k.example/i.png)", false],
    ["-\titem", false],
    ["-item", false],
    ["", false],
    [undefined, false],
  ])("%j → %s", (text, expected) => {
    expect(hasMarkdown(text)).toBe(expected);
  });
});

describe("reading a text takes work in step with its length", () => {
  const stepsOf = (text: string) => {
    const meter: StepMeter = { steps: 0 };
    parseMarkup(text, meter);
    parseInline(text, meter);
    return meter.steps;
  };
  // Texts that made a pattern restart at every mark: twice the text is about twice the work.
  it.each([
    ["[", "["],
    ["[a](", "[a]("],
    ["[a](b(", "[a](b("],
    ["**a", "**a"],
    ["*", "*"],
    ["`", "`"],
    ["trailing blanks", "x" + " ".repeat(50) + "\n"],
    ["blanks before a letter", " ".repeat(50) + "y"],
    ["plain", "a"],
  ])("%s", (_, unit) => {
    const n = 20_000;
    const once = stepsOf(unit.repeat(n));
    const twice = stepsOf(unit.repeat(2 * n));
    expect(twice / once).toBeLessThan(2.2);
    expect(once).toBeLessThan(12 * unit.length * n);
  });

  it("reads 142,000 \"[\" as text", () => {
    const text = "[".repeat(142_000);
    expect(hasMarkdown(text)).toBe(false);
    expect(parseMarkup(text).blocks).toEqual([{ type: "p", lines: [[{ t: "text", v: text }]] }]);
  });
});

describe("parseBlocks", () => {
  it("joins a line after a list item to that item", () => {
    expect(parseBlocks("- one\n- two\nthree")).toEqual([
      { type: "li", lines: ["one"] },
      { type: "li", lines: ["two", "three"] },
    ]);
  });

  it("splits paragraphs at an empty line only", () => {
    expect(parseBlocks("a\n\nb")).toEqual([
      { type: "p", lines: ["a"] },
      { type: "p", lines: ["b"] },
    ]);
    expect(parseBlocks("a  \nb")).toEqual([{ type: "p", lines: ["a", "b"] }]);
    expect(parseBlocks("-\tx")).toEqual([{ type: "li", lines: ["-\tx"] }]);
    expect(parseBlocks(null)).toEqual([{ type: "p", lines: [] }]);
  });
});

describe("MiniMarkdown", () => {
  it("renders markup as elements and hostile text as text", () => {
    const { container } = render(<MiniMarkdown text={"<script>alert(1)</script> **b**\n- <img src=x onerror=alert(1)>"} />);
    expect(container.querySelector("script")).toBeNull();
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("strong")?.textContent).toBe("b");
    expect(container.textContent).toContain("<script>alert(1)</script>");
    expect(container.textContent).toContain("▸<img src=x onerror=alert(1)>");
  });

  it("offers no address that carries a user name or password", () => {
    render(<MiniMarkdown text={"[a](https://bank.example:x@evil.example/) [b](https://user@evil.example/) [c](https://k.example/A_(b))"} />);
    expect(screen.getByText("a").hasAttribute("href")).toBe(false);
    expect(screen.getByText("b").hasAttribute("href")).toBe(false);
    expect(screen.getByText("c").getAttribute("href")).toBe("https://k.example/A_(b)");
  });

  it("opens only web addresses and never navigates", () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    render(<MiniMarkdown text={"[good](https://k.example/x) [bad](javascript:alert(1)) [rel](/etc/passwd)"} />);
    const good = screen.getByText("good");
    expect(good.getAttribute("href")).toBe("https://k.example/x");
    expect(good.getAttribute("rel")).toBe("noopener noreferrer");
    const bad = screen.getByText("bad");
    expect(bad.hasAttribute("href")).toBe(false);
    const ev = fireEvent.click(bad);
    fireEvent.click(screen.getByText("rel"));
    expect(ev).toBe(false);
    expect(open).not.toHaveBeenCalled();
    fireEvent.click(good);
    expect(open).toHaveBeenCalledWith("https://k.example/x", "_blank", "noopener,noreferrer");
  });
});

describe("news card text and reveal", () => {
  it("cuts a description past 110 code units, keeps 110 whole, prefers a summary", () => {
    const d110 = "я".repeat(110);
    const d111 = "я".repeat(111);
    expect(cardText({ description: d110 })).toBe(d110);
    expect(cardText({ description: d111 })).toBe("я".repeat(107) + "…");
    expect(cardText({ description: d111, summary: "" })).toHaveLength(108);
    expect(cardText({ description: d111, summary: "S" })).toBe("S");
    // an astral character counts as two units
    expect(cardText({ description: "😀".repeat(56) })).toHaveLength(108);
  });

  it.each([
    [0, 18],
    [1, 18],
    [142, 18],
    [143, 17],
    [200, 13],
    [250, 10],
    [714, 4],
    [715, 3],
    [5000, 3],
  ])("reveal speed of %i characters is %i ms", (len, ms) => {
    expect(revealSpeed(len)).toBe(ms);
  });

  it("settles characters from the left and keeps spaces", () => {
    expect(scrambleFrame("ab cd", 2, () => "#")).toBe("ab ##");
    expect(scrambleFrame("a\nb", 0, () => "#")).toBe("###");
    const frame = scrambleFrame("xyzw", 0);
    for (const ch of frame) expect(SCRAMBLE_CHARS).toContain(ch);
  });

  it("stands complete after startDelay + (D + 1) · speed and reports once", () => {
    vi.useFakeTimers();
    const done = vi.fn();
    render(<ScrambleText text="abc de" speed={10} startDelay={100} onComplete={done} />);
    const el = () => screen.getByText((_, node) => node?.tagName === "DIV" && node.parentElement?.tagName === "DIV");
    act(() => vi.advanceTimersByTime(99));
    expect(el().textContent).toBe("");
    act(() => vi.advanceTimersByTime(11));
    expect(el().textContent).toHaveLength(6);
    expect(el().textContent?.[3]).toBe(" ");
    act(() => vi.advanceTimersByTime(100 + 7 * 10 - 110 - 1));
    expect(done).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(el().textContent).toBe("abc de");
    expect(done).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(1000));
    expect(done).toHaveBeenCalledTimes(1);
  });

  it("keeps each step on time when every timer fires late", () => {
    vi.useFakeTimers();
    busyMainThread(20);
    const done = vi.fn();
    const title = "Я".repeat(20);
    const settled = () => el().textContent?.match(/^Я*/)?.[0].length;
    render(<ScrambleText text={title} speed={40} startDelay={150} onComplete={done} />);
    const el = () => screen.getByText((_, node) => node?.tagName === "DIV" && node.parentElement?.tagName === "DIV");
    // Tick k is due at 150 + (k + 1) · 40 and arrives 20 ms late; by then k characters stand.
    act(() => vi.advanceTimersByTime(150 + 10 * 40 + 20));
    expect(settled()).toBe(9);
    act(() => vi.advanceTimersByTime(11 * 40 - 1));
    expect(done).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(el().textContent).toBe(title);
    expect(done).toHaveBeenCalledTimes(1);
  });

  it.each([PIECE_LENGTH - 2, PIECE_LENGTH - 1, PIECE_LENGTH, 2 * PIECE_LENGTH - 1])(
    "never splits a surrogate pair between reveal pieces (an emoji at code unit %i)",
    (at) => {
      const text = "x".repeat(at) + "😀" + "y".repeat(600);
      const pieces = piecesOf(text);
      expect(pieces.map((p) => p.text).join("")).toBe(text);
      for (const p of pieces) {
        expect(p.text).not.toMatch(/^[\uDC00-\uDFFF]|[\uD800-\uDBFF]$/);
        expect(text.slice(p.start, p.start + p.text.length)).toBe(p.text);
      }
    },
  );

  it("shows an instant text at once", () => {
    const done = vi.fn();
    render(<ScrambleText text="ГОТОВО" speed={10} startDelay={100} instant onComplete={done} />);
    expect(screen.getByText("ГОТОВО")).toBeTruthy();
    expect(done).toHaveBeenCalled();
  });
});

describe("slider stepping", () => {
  it.each([
    [5, 0, 6, 1],
    [0, 3, 6, 3],
    [3, 0, 6, -3],
    [0, 5, 6, -1],
    [0, 1, 2, 1],
    [1, 0, 2, -1],
  ])("from %i to %i of %i turns %i", (from, to, n, delta) => {
    expect(stepDelta(from, to, n)).toBe(delta);
  });

  it("maps virtual positions onto items both ways", () => {
    expect([-2, -1, 0, 1, 2].map((v) => itemIndexAt(v, 2))).toEqual([0, 1, 0, 1, 0]);
    expect(itemIndexAt(-7, 6)).toBe(5);
  });
});

describe("news detail card", () => {
  const item = (description: string) => ({
    id: "n1",
    title: "Релиз",
    subtitle: "Сборка",
    description,
    status: "NEW",
    accentColor: "accent-3",
    timestamp: "Вчера",
    systemId: "CORE",
    icon: "test",
    metaIcon: "other",
    metaText: "v1",
  });

  it("reveals plain text first and shows the formatted markup once the reveal is over", () => {
    vi.useFakeTimers();
    const { container } = render(<NewsDetailCard item={item("**жирный** текст")} productId="p" />);
    expect(container.querySelector("strong")).toBeNull();
    act(() => vi.advanceTimersByTime(350 + 17 * revealSpeed(16) - 1));
    expect(container.querySelector("strong")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(container.querySelector("strong")?.textContent).toBe("жирный");
  });

  it("keeps single asterisks visible: italic alone is not markup", () => {
    vi.useFakeTimers();
    const { container } = render(<NewsDetailCard item={item("это *важно*")} productId="p" />);
    act(() => vi.advanceTimersByTime(5000));
    expect(container.querySelector("em")).toBeNull();
    expect(container.textContent).toContain("это *важно*");
  });

  it("in the minimal theme shows everything at once, without the holo decorations", () => {
    render(<NewsDetailCard item={item("- пункт")} productId="p" theme="minimal" />);
    expect(screen.getByText("Релиз")).toBeTruthy();
    expect(screen.getByText("пункт")).toBeTruthy();
    expect(screen.queryByTestId("news-system-line")).toBeNull();
  });

  it.each([
    [{ actionLabel: "Открыть", actionUrl: "https://k.example/a" }, "Открыть", false, "https://k.example/a"],
    [{ actionLabel: "Открыть" }, "СКОРО", true, "Ссылка не задана"],
    [{ actionLabel: "Открыть", actionUrl: "https://k.example/a", actionEnabled: false }, null, null, null],
    [{ actionLabel: "", actionUrl: "https://k.example/a" }, null, null, null],
  ])("action %j", (patch, caption, disabled, title) => {
    render(<NewsDetailCard item={{ ...item("x"), ...patch }} productId="p" theme="minimal" />);
    const button = screen.queryByTestId("news-action") as HTMLButtonElement | null;
    if (caption === null) {
      expect(button).toBeNull();
      return;
    }
    expect(button?.textContent).toBe(caption);
    expect(button?.disabled).toBe(disabled);
    expect(button?.title).toBe(title);
  });

  it("the action opens only a web address", () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    render(<NewsDetailCard item={{ ...item("x"), actionLabel: "Открыть", actionUrl: "data:text/html,<b>x</b>" }} productId="p" theme="minimal" />);
    fireEvent.click(screen.getByTestId("news-action"));
    expect(open).not.toHaveBeenCalled();
  });

  it("draws the fallback circle for the test glyph and unknown meta icons", () => {
    const { container } = render(<NewsDetailCard item={item("x")} productId="p" theme="minimal" />);
    expect(container.querySelector('[data-glyph="fallback"]')).not.toBeNull();
    expect(container.querySelector('[data-meta-icon="other"] circle')).not.toBeNull();
  });
});

describe("news slider", () => {
  const items = (n: number) =>
    Array.from({ length: n }, (_, i) => ({
      id: `n${i}`,
      title: `T${i}`,
      subtitle: "",
      description: "d",
      status: "NEW",
      accentColor: "accent",
      timestamp: "",
      systemId: "S",
      icon: "globe",
      metaIcon: "tag",
      metaText: "",
    }));
  const shown = () => screen.getAllByTestId("news-card").map((c) => `${c.dataset.distance}:${c.dataset.item}`);

  it("draws a single item once, fills the five places from two items and shows a dot per item, six at most", () => {
    const { rerender } = render(<NewsSlider items={items(1)} activeIndex={0} onSelect={() => {}} productId="p" />);
    expect(shown()).toEqual(["0:n0"]);
    expect(screen.getAllByTestId("news-dot")).toHaveLength(1);
    rerender(<NewsSlider items={items(2)} activeIndex={0} onSelect={() => {}} productId="p" />);
    expect(shown()).toEqual(["-2:n0", "-1:n1", "0:n0", "1:n1", "2:n0"]);
    rerender(<NewsSlider items={items(8)} activeIndex={0} onSelect={() => {}} productId="p" />);
    expect(screen.getAllByTestId("news-dot")).toHaveLength(6);
  });

  it("advances by itself after the idle time, wraps forward, and resets on a new entry", () => {
    vi.useFakeTimers();
    const onSelect = vi.fn();
    const { rerender } = render(<NewsSlider items={items(6)} activeIndex={0} onSelect={onSelect} productId="p" autoInterval={1000} />);
    expect(onSelect).toHaveBeenLastCalledWith(0);
    rerender(<NewsSlider items={items(6)} activeIndex={5} onSelect={onSelect} productId="p" autoInterval={1000} />);
    expect(screen.getByTestId("news-stack").dataset.position).toBe("-1");
    onSelect.mockClear();
    act(() => vi.advanceTimersByTime(999));
    expect(onSelect).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onSelect).toHaveBeenCalledWith(0);
    rerender(<NewsSlider items={items(6)} activeIndex={0} onSelect={onSelect} productId="p" autoInterval={1000} />);
    expect(screen.getByTestId("news-stack").dataset.position).toBe("0");
    onSelect.mockClear();
    rerender(<NewsSlider items={items(6)} activeIndex={3} onSelect={onSelect} productId="q" autoInterval={1000} />);
    expect(onSelect).toHaveBeenCalledWith(0);
    expect(screen.getByTestId("news-stack").dataset.position).toBe("0");
  });

  it("steps one item per wheel event and none with a single item", () => {
    const onSelect = vi.fn();
    const { rerender } = render(<NewsSlider items={items(3)} activeIndex={0} onSelect={onSelect} productId="p" />);
    onSelect.mockClear();
    const stack = screen.getByTestId("news-stack");
    const down = new WheelEvent("wheel", { deltaY: 10, cancelable: true });
    stack.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true);
    stack.dispatchEvent(new WheelEvent("wheel", { deltaY: 0, cancelable: true }));
    expect(onSelect.mock.calls).toEqual([[1], [2]]);
    rerender(<NewsSlider items={items(1)} activeIndex={0} onSelect={onSelect} productId="p" />);
    onSelect.mockClear();
    screen.getByTestId("news-stack").dispatchEvent(new WheelEvent("wheel", { deltaY: 10, cancelable: true }));
    expect(onSelect).not.toHaveBeenCalled();
  });
});
