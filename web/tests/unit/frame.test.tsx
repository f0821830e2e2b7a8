import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseHiddenSolutions, readHiddenSolutions, toggleHidden } from "../../src/catalog/hiddenSolutions";
import type { Banner } from "../../src/catalog/types";
import { Footer } from "../../src/frame/Footer";
import { LogoCube } from "../../src/frame/LogoCube";
import { visibleBanners } from "../../src/frame/MainArea";
import { Sidebar } from "../../src/frame/Sidebar";
import { pressStartsDrag } from "../../src/frame/TitleBar";
import { formatUptime, latencyColor, useFooterClock } from "../../src/frame/useFooterClock";
import { LinkCard } from "../../src/frame/LinkCard";
import type { CatalogEntry } from "../../src/catalog/types";
import { openExternal, webAddressOf } from "../../src/shell/external";
import { nextTheme, themeFromStored } from "../../src/theme/themes";
import { useTheme } from "../../src/theme/useTheme";
import { answering } from "./shellStandIn";
import { setStatus } from "../../src/status/store";
import { WEB_ADDRESSES } from "./sharedTables";

// Which glyphs were drawn, by name: each sidebar row draws one, so a row's redraw shows here.
const drawnGlyphs = vi.hoisted(() => [] as string[]);
vi.mock("../../src/shared/EntryIcon", async (original) => {
  const real = await original<typeof import("../../src/shared/EntryIcon")>();
  return {
    ...real,
    EntryIcon: (props: Parameters<typeof real.EntryIcon>[0]) => {
      drawnGlyphs.push(props.name ?? "");
      return real.EntryIcon(props);
    },
  };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
  delete window.korvelinShell;
});

describe("footer values", () => {
  it.each([
    [0, "00:00:00"],
    [999, "00:00:00"],
    [61_500, "00:01:01"],
    [86_400_000, "24:00:00"],
    [100 * 3_600_000, "100:00:00"],
    [(123 * 3600 + 4 * 60 + 5) * 1000 + 999, "123:04:05"],
  ])("run time after %i ms reads %s", (ms, text) => {
    expect(formatUptime(ms)).toBe(text);
  });

  it.each([
    [undefined, "dark", "var(--accent-hot)"],
    [0, "dark", "#fff"],
    [149, "dark", "#fff"],
    [149, "light", "var(--text)"],
    [149, "minimal", "var(--text)"],
    [150, "light", "var(--accent)"],
    [399, "dark", "var(--accent)"],
    [400, "minimal", "var(--accent-hot)"],
  ] as const)("latency %s in the %s theme is drawn in %s", (ping, theme, color) => {
    expect(latencyColor(ping, theme)).toBe(color);
  });

  it("the clock ticks at once, rolls the date over the year's end, and probes with HEAD outside the launcher", async () => {
    const fetch = vi.fn(() => Promise.reject(new Error("offline")));
    vi.stubGlobal("fetch", fetch);
    vi.useFakeTimers({ now: new Date(2025, 11, 31, 23, 59, 59) });
    const { result } = renderHook(() => useFooterClock());
    expect(result.current.time).toBe("23:59:59");
    expect(result.current.date).toBe("31.12");
    expect(result.current.uptime).toBe("00:00:00");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_000);
    });
    expect(result.current.time).toBe("00:00:00");
    expect(result.current.date).toBe("01.01");
    expect(result.current.uptime).toBe("00:00:01");
    expect(result.current.ping).toBeUndefined();
    expect(result.current.cacheSize).toBeUndefined();
    expect(fetch).toHaveBeenCalledWith("https://korvelin.example/download/content.json", expect.objectContaining({ method: "HEAD" }));
  });

  it("inside the launcher asks for the downloads folder's size at once and then every 10 seconds, showing each answer", async () => {
    const sizes: (() => number)[] = [
      () => 5,
      () => 7,
      () => {
        throw new Error("walk failed");
      },
    ];
    const invoke = answering({ ping_host: () => 12, downloads_dir_size: () => sizes.shift()!() });
    window.korvelinShell = { invoke, registerCallback: () => 1, unregisterCallback: () => {}, platform: { installRoot: "/k", separator: "/" } };
    vi.useFakeTimers();
    function Shown() {
      return <Footer clock={useFooterClock()} appVersion="1.0.1" theme="dark" />;
    }
    render(<Shown />);
    const sizeCalls = () => invoke.mock.calls.filter(([cmd]) => cmd === "downloads_dir_size").length;
    const advance = (ms: number) =>
      act(async () => {
        await vi.advanceTimersByTimeAsync(ms);
      });

    await advance(0);
    expect(sizeCalls()).toBe(1);
    expect(screen.getByTestId("footer-cache").textContent).toBe("5МБ");
    await advance(9_999);
    expect(sizeCalls()).toBe(1);
    await advance(1);
    expect(sizeCalls()).toBe(2);
    expect(screen.getByTestId("footer-cache").textContent).toBe("7МБ");
    await advance(10_000);
    expect(sizeCalls()).toBe(3);
    expect(screen.getByTestId("footer-cache").textContent).toBe("—");
  });

  it("the clock stands while the window is hidden and catches up the moment it is shown", async () => {
    vi.stubGlobal("fetch", vi.fn(() => Promise.reject(new Error("offline"))));
    vi.useFakeTimers({ now: new Date(2025, 5, 1, 12, 0, 0) });
    const { result } = renderHook(() => useFooterClock());
    const setHidden = (hidden: boolean) => {
      vi.spyOn(document, "hidden", "get").mockReturnValue(hidden);
      act(() => {
        document.dispatchEvent(new Event("visibilitychange"));
      });
    };
    setHidden(true);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_000);
    });
    expect(result.current.time).toBe("12:00:00");
    vi.setSystemTime(new Date(2025, 5, 1, 12, 0, 5, 500));
    setHidden(false);
    expect(result.current.time).toBe("12:00:05");
    expect(result.current.uptime).toBe("00:00:05");
  });

  it("shows the figures with their units and the absent forms", () => {
    const clock = { time: "12:00:00", date: "01.02", uptime: "00:00:05", ping: 0, cacheSize: 0 };
    const { rerender } = render(<Footer clock={clock} appVersion="1.0.1" theme="dark" />);
    expect(screen.getByTestId("footer-net").textContent).toBe("СТАБИЛЬНА");
    expect(screen.getByTestId("footer-ping").textContent).toBe("0мс");
    expect(screen.getByTestId("footer-ping").style.color).toBe("rgb(255, 255, 255)");
    expect(screen.getByTestId("footer-cache").textContent).toBe("0МБ");
    rerender(<Footer clock={{ ...clock, ping: undefined, cacheSize: undefined }} appVersion="1.0.1" theme="dark" />);
    expect(screen.getByTestId("footer-net").textContent).toBe("НЕТ СВЯЗИ");
    expect(screen.getByTestId("footer-ping").textContent).toBe("—мс");
    expect(screen.getByTestId("footer-cache").textContent).toBe("—");
    expect(screen.getByTestId("footer").textContent).toContain("ВРЕМЯ РАБОТЫ: 00:00:05");
    expect(screen.getByTestId("footer").textContent).toContain("ВЕРСИЯ: 1.0.1");
  });
});

describe("banner targeting", () => {
  const b = (id: string, patch: Partial<Banner> = {}) => ({ id, ...patch }) as Banner;
  const banners = [
    b("list", { productIds: ["a", "b"], productId: "c" }),
    b("one", { productIds: [], productId: "c" }),
    b("all"),
    b("empty-id", { productId: "" }),
  ];
  it.each([
    ["a", ["list", "all", "empty-id"]],
    ["b", ["list", "all", "empty-id"]],
    ["c", ["one", "all", "empty-id"]],
    ["z", ["all", "empty-id"]],
  ])("entry %s sees %j", (id, expected) => {
    expect(visibleBanners(banners, id).map((x) => x.id)).toEqual(expected);
  });
});

describe("hidden solutions", () => {
  it.each([
    ['["a","b"]', ["a", "b"]],
    ['{"a":true}', []],
    ["not json", []],
    ['"a"', []],
    ["null", []],
  ])("stored %s gives %j", (text, expected) => {
    localStorage.setItem("korvelin-hidden-solutions", text);
    expect(readHiddenSolutions()).toEqual(expected);
  });

  it("nothing stored hides nothing; toggling removes in place or appends", () => {
    expect(readHiddenSolutions()).toEqual([]);
    expect(parseHiddenSolutions(undefined)).toEqual([]);
    expect(toggleHidden(["a", "b", "c"], "b")).toEqual(["a", "c"]);
    expect(toggleHidden(["a"], "z")).toEqual(["a", "z"]);
  });
});

describe("themes", () => {
  it.each([
    [null, "dark"],
    ["light", "light"],
    ["minimal", "minimal"],
    ["Light", "dark"],
    ["blue", "dark"],
    ["dark", "dark"],
  ])("stored %j starts in %s", (stored, theme) => {
    expect(themeFromStored(stored)).toBe(theme);
  });

  it("cycles dark, light, minimal and back", () => {
    expect([nextTheme("dark"), nextTheme("light"), nextTheme("minimal")]).toEqual(["light", "minimal", "dark"]);
  });

  it("writes the theme in force at start and on each change, onto the root element", () => {
    localStorage.setItem("korvelin-theme", "Light");
    const { result } = renderHook(() => useTheme());
    expect(result.current.theme).toBe("dark");
    expect(localStorage.getItem("korvelin-theme")).toBe("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    act(() => result.current.toggleTheme());
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(localStorage.getItem("korvelin-theme")).toBe("light");
  });

  it("a storage that refuses writes leaves the theme in force", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    const { result } = renderHook(() => useTheme());
    act(() => result.current.toggleTheme());
    act(() => result.current.toggleTheme());
    expect(result.current.theme).toBe("minimal");
    expect(document.documentElement.getAttribute("data-theme")).toBe("minimal");
  });
});

describe("opening addresses", () => {
  const shellCalls: string[] = [];
  const enterShell = () => {
    const answer = answering({ open_url: () => null });
    window.korvelinShell = {
      invoke: (cmd: string, args?: Record<string, unknown>) => (shellCalls.push(`${cmd} ${String(args?.url)}`), answer(cmd, args)),
      registerCallback: () => 1,
      unregisterCallback: () => {},
      platform: { installRoot: "C:\\KORVELIN", separator: "\\" },
    };
  };
  afterEach(() => {
    delete window.korvelinShell;
    shellCalls.length = 0;
  });

  // One table for the page and the host: the text as the catalog gives it, and what travels to
  // open_url (null: nothing does), which the host's own test opens unchanged.
  it.each(WEB_ADDRESSES)("$text leaves the page as $sent", async ({ text, sent }) => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    expect(webAddressOf(text)).toBe(sent);
    await openExternal(text);
    expect(open.mock.calls).toEqual(sent === null ? [] : [[sent, "_blank", "noopener,noreferrer"]]);
    enterShell();
    await openExternal(text);
    expect(shellCalls).toEqual(sent === null ? [] : [`open_url ${sent}`]);
  });

  it("the link card hands on only a web address", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const entry = (linkUrl: string) =>
      ({ id: "svc", name: "Сервис", description: "", icon: "key", category: "service", status: "available", accentColor: "accent", linkUrl }) as CatalogEntry;
    render(<LinkCard product={entry("javascript:alert(1)")} />);
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "ПЕРЕЙТИ" })));
    expect(open).not.toHaveBeenCalled();
    cleanup();
    render(<LinkCard product={entry("https://k.example/svc")} />);
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "ПЕРЕЙТИ" })));
    expect(open).toHaveBeenCalledWith("https://k.example/svc", "_blank", "noopener,noreferrer");
  });
});

describe("title bar drag rule", () => {
  beforeEach(() => {
    document.body.innerHTML = `
      <header><img id="logo"><span id="brand">КОРВЕЛИН</span>
        <a id="link"><span id="in-link">ФОРУМ</span></a><button id="btn"><svg><path id="icon"/></svg></button>
        <div data-no-drag><label id="label">x</label><textarea id="text"></textarea></div><input id="field"></header>`;
  });
  it.each([
    ["logo", true],
    ["brand", true],
    ["link", false],
    ["in-link", false],
    ["icon", false],
    ["label", false],
    ["text", false],
    ["field", false],
  ])("a press on %s drags: %s", (id, drags) => {
    expect(pressStartsDrag(document.getElementById(id))).toBe(drags);
  });
});

describe("sidebar", () => {
  it("shows its three headings before the catalog arrives; the cube only in the dark theme", () => {
    const { rerender } = render(<Sidebar activeId="x" onActiveChange={() => {}} theme="dark" />);
    for (const h of ["ПРОДУКТЫ", "СЕРВИСЫ", "ДРУГИЕ РЕШЕНИЯ"]) expect(screen.getByText(h)).toBeTruthy();
    expect(screen.getByTestId("logo-cube")).toBeTruthy();
    rerender(<Sidebar activeId="x" onActiveChange={() => {}} theme="light" />);
    expect(screen.queryByTestId("logo-cube")).toBeNull();
  });

  it("a status write redraws its own row only, and a new selection the two rows it concerns", () => {
    const list = Array.from({ length: 40 }, (_, k) => ({
      id: `row-${k}`, name: `R${k}`, description: "", version: "1", icon: `glyph-${k}`, category: "product", status: "available", accentColor: "accent",
    }));
    const onActiveChange = vi.fn();
    const { rerender } = render(<Sidebar activeId="row-0" onActiveChange={onActiveChange} theme="minimal" products={list} />);
    drawnGlyphs.length = 0;
    act(() => setStatus("row-7", "installed"));
    expect(drawnGlyphs).toEqual(["glyph-7"]);
    expect(screen.getByTestId("sidebar-item-row-7").dataset.status).toBe("installed");
    drawnGlyphs.length = 0;
    fireEvent.click(screen.getByTestId("sidebar-item-row-3"));
    rerender(<Sidebar activeId="row-3" onActiveChange={onActiveChange} theme="minimal" products={list} />);
    expect(onActiveChange).toHaveBeenCalledWith("row-3");
    expect(drawnGlyphs.sort()).toEqual(["glyph-0", "glyph-3"]);
  });

  it("a click on the selected row passes its id again", () => {
    const entry = { id: "e", name: "E", description: "", version: "1", icon: "nope", category: "service", status: "available", accentColor: "accent" };
    const onActiveChange = vi.fn();
    render(<Sidebar activeId="e" onActiveChange={onActiveChange} theme="minimal" services={[entry]} />);
    fireEvent.click(screen.getByTestId("sidebar-item-e"));
    expect(onActiveChange).toHaveBeenCalledWith("e");
    expect(screen.getByTestId("sidebar-item-e").querySelector("svg")?.getAttribute("data-glyph")).toBe("fallback");
  });
});

describe("logo cube", () => {
  it("a drag turns it from where the last one ended; releasing lets it spin again", () => {
    render(<LogoCube size={64} interactive />);
    const frame = screen.getByTestId("logo-cube");
    const stage = screen.getByTestId("logo-cube-stage");
    expect(stage.style.animation).toContain("rotate3D 18s linear infinite");
    fireEvent.mouseDown(frame, { clientX: 100, clientY: 100 });
    fireEvent.mouseMove(frame, { clientX: 110, clientY: 120 });
    expect(stage.style.transform).toBe("rotateX(-25deg) rotateY(5deg)");
    expect(stage.style.animation).toBe("none");
    fireEvent.mouseUp(frame);
    expect(stage.style.transform).toBe("");
    expect(stage.style.animation).toContain("rotate3D");
    fireEvent.mouseDown(frame, { clientX: 0, clientY: 0 });
    fireEvent.mouseMove(frame, { clientX: 0, clientY: 0 });
    expect(stage.style.transform).toBe("rotateX(-25deg) rotateY(5deg)");
    fireEvent.mouseLeave(frame);
    expect(stage.style.transform).toBe("");
  });

  it("does not turn by hand when not interactive", () => {
    render(<LogoCube />);
    const frame = screen.getByTestId("logo-cube");
    fireEvent.mouseDown(frame, { clientX: 0, clientY: 0 });
    fireEvent.mouseMove(frame, { clientX: 50, clientY: 50 });
    expect(screen.getByTestId("logo-cube-stage").style.transform).toBe("");
    expect(frame.style.cursor).toBe("default");
  });
});
