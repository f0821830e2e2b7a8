import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { createElement, StrictMode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installerNameOf, installerPathOf } from "../../src/update/installerPath";
import { MALFORMED_ANSWER } from "../../src/shell/commands";
import { fileKeyOf, WAITING_FOR_FILE } from "../../src/status/downloadTarget";
import { holdFile } from "../../src/status/flowState";
import { DOWNLOAD_STALL_MS, DOWNLOAD_STALLED, LEAVE_AFTER_MS } from "../../src/update/flow";
import { UpdateOverlay } from "../../src/update/UpdateOverlay";
// Loaded now, so that the overlay's version query does not wait for a module under a fake clock.
import "../../src/shell/app";
import type { CommandResult } from "../../src/shell/commands";
import { answering, malformed, type StandInAnswers } from "./shellStandIn";

const windows = { installRoot: "C:\\KORVELIN", separator: "\\" };
const linux = { installRoot: "/home/u/KORVELIN", separator: "/" };

describe("the launcher installer's path", () => {
  it.each([
    ["https://k.example/download/KorvelinSetup-1.0.8.exe", "KorvelinSetup-1.0.8.exe"],
    ["https://k.example/files/pkg/", "pkg"],
    ["https://k.example/get/app.exe?v=2", "app.exe"],
    ["https://k.example/a.exe#frag", "a.exe"],
    ["https://k.example", "k.example"],
    ["https://k.example/", "k.example"],
    ["https://k.example:8443/", "setup.exe"],
    ["https://k.example/dir\\evil.exe", "setup.exe"],
    ["", "setup.exe"],
    ["///", "setup.exe"],
  ])("%j → %s", (link, name) => {
    expect(installerNameOf(link)).toBe(name);
    expect(installerPathOf(link, windows)).toBe(`C:\\KORVELIN\\downloads\\${name}`);
  });

  it("follows the host's own root inside the launcher", () => {
    expect(installerPathOf("http://127.0.0.1:8080/l/setup-2.exe", linux)).toBe("/home/u/KORVELIN/downloads/setup-2.exe");
    expect(installerPathOf("x", { installRoot: "/root/", separator: "/" })).toBe("/root/downloads/x");
  });
});

/** A shell that announces launcher 1.0.8 to a 1.0.7 and answers the update's commands, with `changes` in place. */
function updateShell(changes: StandInAnswers = {}): string[] {
  const doc = { version: 1, news: {}, launcher: { version: "1.0.8", downloadUrl: "https://k.example/l.exe", changelog: "" } };
  const answer = answering({
    "plugin:app|version": () => "1.0.7",
    "plugin:event|listen": () => 1,
    "plugin:event|unlisten": () => null,
    fetch_url: () => ({ success: true, data: JSON.stringify(doc), status: 200 }),
    download_product: () => ({ success: true, message: "Скачан: C:\\KORVELIN\\downloads\\l.exe" }),
    install_product: () => ({ success: true, message: "Установщик запущен" }),
    ...changes,
  });
  const calls: string[] = [];
  window.korvelinShell = {
    invoke: (cmd: string, args?: Record<string, unknown>) => {
      calls.push(cmd);
      return answer(cmd, args);
    },
    registerCallback: () => 1,
    unregisterCallback: () => {},
    platform: { installRoot: "C:\\KORVELIN", separator: "\\" },
  };
  return calls;
}

describe("the overlay in strict mode", () => {
  afterEach(() => {
    cleanup();
    delete window.korvelinShell;
  });

  it("checks once and starts one update although its effects run twice", async () => {
    const calls = updateShell();
    const onComplete = vi.fn();
    render(createElement(StrictMode, null, createElement(UpdateOverlay, { onComplete })));
    await waitFor(() => expect(onComplete).toHaveBeenCalledTimes(1), { timeout: 6_000 });
    const count = (cmd: string) => calls.filter((c) => c === cmd).length;
    expect([count("fetch_url"), count("download_product"), count("install_product")]).toEqual([1, 1, 1]);
  }, 15_000);
});

describe("an answer of the wrong shape during the update", () => {
  afterEach(() => {
    cleanup();
    delete window.korvelinShell;
  });

  it.each([
    ["download_product", null],
    ["download_product", "Скачан"],
    ["download_product", { success: "true", message: "Скачан" }],
    ["install_product", undefined],
    ["install_product", { success: true }],
  ])("%s answering %j ends in the failure with a retry, not in a stuck phase", async (cmd, wrong) => {
    updateShell({ [cmd]: () => malformed(wrong) });
    const onComplete = vi.fn();
    const view = render(createElement(UpdateOverlay, { onComplete }));
    await waitFor(() => expect(view.getByTestId("update-overlay").dataset.phase).toBe("update-available"), { timeout: 6_000 });
    expect(view.getByTestId("update-overlay").textContent).toContain(MALFORMED_ANSWER);
    expect(onComplete).not.toHaveBeenCalled();
  }, 15_000);
});

describe("a launcher download that stalls", () => {
  const realTimeout = setTimeout;
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete window.korvelinShell;
  });

  /** A shell whose download never answers until the test says; the listen call answers or hangs. */
  function stallingShell(listenAnswers: boolean) {
    const doc = { version: 1, news: {}, launcher: { version: "1.0.8", downloadUrl: "https://k.example/l.exe", changelog: "" } };
    const calls: string[] = [];
    const callbacks: ((e: { event: string; id: number; payload: unknown }) => void)[] = [];
    // Downloads are answered in the order they were asked.
    const downloads: ((v: CommandResult) => void)[] = [];
    const answer = answering({
      "plugin:app|version": () => "1.0.7",
      "plugin:event|listen": () => (listenAnswers ? 1 : new Promise<number>(() => {})),
      "plugin:event|unlisten": () => null,
      fetch_url: () => ({ success: true, data: JSON.stringify(doc), status: 200 }),
      download_product: () => new Promise<CommandResult>((done) => downloads.push(done)),
      install_product: () => ({ success: true, message: "Установщик запущен" }),
    });
    window.korvelinShell = {
      invoke: (cmd: string, args?: Record<string, unknown>) => {
        calls.push(cmd);
        return answer(cmd, args);
      },
      registerCallback: (cb) => callbacks.push(cb),
      unregisterCallback: () => {},
      platform: { installRoot: "C:\\KORVELIN", separator: "\\" },
    };
    const progress = (percent: number) => {
      for (const cb of callbacks) cb({ event: "download-progress", id: 1, payload: { product_id: "launcher", progress: percent } });
    };
    return { calls, progress, answer: (v: CommandResult) => downloads.shift()?.(v) };
  }

  const step = (ms: number) =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
      await new Promise((r) => realTimeout(r, 0));
    });

  async function untilDownloading(view: ReturnType<typeof render>) {
    for (let i = 0; i < 100 && view.getByTestId("update-overlay").dataset.phase !== "downloading"; i++) await step(100);
    expect(view.getByTestId("update-overlay").dataset.phase).toBe("downloading");
  }

  it.each([
    ["the events arrive", true],
    ["the listen call never answers", false],
  ])("ends as a failed download after 30 s without progress when %s; a late answer changes nothing", async (_name, listenAnswers) => {
    vi.useFakeTimers();
    const shell = stallingShell(listenAnswers);
    const onComplete = vi.fn();
    const view = render(createElement(UpdateOverlay, { onComplete }));
    await untilDownloading(view);
    expect(shell.calls).toContain("download_product");
    const phase = () => view.getByTestId("update-overlay").dataset.phase;

    if (listenAnswers) {
      // Each progress event gives the download another 30 s.
      await step(20_000);
      shell.progress(30);
      await step(20_000);
      shell.progress(60);
      await step(DOWNLOAD_STALL_MS - 100);
      expect(phase()).toBe("downloading");
      expect(view.getByTestId("update-bar").dataset.progress).toBe("60");
    } else {
      await step(DOWNLOAD_STALL_MS - 100);
      expect(phase()).toBe("downloading");
    }
    await step(200);
    expect(phase()).toBe("update-available");
    expect(view.getByTestId("update-message").textContent).toBe(DOWNLOAD_STALLED);
    expect(view.getByRole("button", { name: "Позже" })).toBeTruthy();
    expect(view.getByRole("button", { name: "Обновить" })).toBeTruthy();

    shell.answer({ success: true, message: "Скачан: C:\\KORVELIN\\downloads\\l.exe" });
    await step(2_000);
    expect(phase()).toBe("update-available");
    expect(shell.calls).not.toContain("install_product");
    expect(onComplete).not.toHaveBeenCalled();
  }, 15_000);

  // The first call is still out after the stall: the host may be writing the file yet.
  it.each([
    ["«Обновить» of the same overlay", "retry"],
    ["the overlay of a new check after «Позже»", "later"],
  ])("%s downloads the file again only once the first call has answered", async (_name, route) => {
    vi.useFakeTimers();
    const shell = stallingShell(true);
    const downloads = () => shell.calls.filter((c) => c === "download_product").length;
    const first = render(createElement(UpdateOverlay, { onComplete: vi.fn() }));
    await untilDownloading(first);
    await step(DOWNLOAD_STALL_MS + 100);
    expect(first.getByTestId("update-overlay").dataset.phase).toBe("update-available");

    let view = first;
    const retry = () => first.getByRole("button", { name: "Обновить" }) as HTMLButtonElement;
    if (route === "retry") {
      expect(retry().disabled).toBe(true);
      fireEvent.click(retry());
    } else {
      fireEvent.click(first.getByRole("button", { name: "Позже" }));
      first.unmount();
      view = render(createElement(UpdateOverlay, { onComplete: vi.fn() }));
      await untilDownloading(view);
      expect(view.getByTestId("update-text").textContent).toBe(`Обновление до версии 1.0.8. ${WAITING_FOR_FILE}...`);
    }
    await step(2_000);
    expect(downloads()).toBe(1);

    shell.answer({ success: false, message: "Ошибка чтения ответа: нет данных 30 с" });
    await step(100);
    if (route === "retry") {
      expect(view.getByTestId("update-overlay").dataset.phase).toBe("update-available");
      expect(retry().disabled).toBe(false);
      fireEvent.click(retry());
      await step(100);
    }
    expect(downloads()).toBe(2);
    expect(view.getByTestId("update-text").textContent).toBe("Обновление до версии 1.0.8. Скачиваем... 0%");

    shell.answer({ success: true, message: "Скачан: C:\\KORVELIN\\downloads\\l.exe" });
    await step(2_000);
    expect(shell.calls).toContain("install_product");
  }, 15_000);
});

describe("an overlay that waits on something outside it", () => {
  const realTimeout = setTimeout;
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete window.korvelinShell;
  });

  const step = (ms: number) =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
      await new Promise((r) => realTimeout(r, 0));
    });
  const never = <T,>() => new Promise<T>(() => {});

  it.each<[string, StandInAnswers, string, (() => () => void)?]>([
    ["the version query never answers", { "plugin:app|version": () => never<string>() }, "checking"],
    ["the installer's start never answers", { install_product: () => never<CommandResult>() }, "installing"],
    // A product's download holds the same file, as a product card's flow does.
    ["another flow saves the installer's file", {}, "downloading", () => {
      let release = () => {};
      void holdFile(fileKeyOf(installerPathOf("https://k.example/l.exe")), () => {}).then((r) => (release = r));
      return () => release();
    }],
  ])("offers «Позже» once %s for a while, and «Позже» closes it", async (_name, changes, phase, holdOther) => {
    vi.useFakeTimers();
    const calls = updateShell(changes);
    const giveBack = holdOther?.();
    const onComplete = vi.fn();
    const view = render(createElement(UpdateOverlay, { onComplete }));
    const later = () => view.queryByRole("button", { name: "Позже" });
    for (let i = 0; i < 50 && view.getByTestId("update-overlay").dataset.phase !== phase; i++) await step(100);
    expect(view.getByTestId("update-overlay").dataset.phase).toBe(phase);
    if (phase === "downloading") {
      expect(view.getByTestId("update-text").textContent).toBe(`Обновление до версии 1.0.8. ${WAITING_FOR_FILE}...`);
      expect(calls).not.toContain("download_product");
    }
    await step(LEAVE_AFTER_MS - 1_000);
    expect(later()).toBeNull();
    await step(1_000);
    expect(view.getByTestId("update-overlay").dataset.phase).toBe(phase);
    expect(view.queryByRole("button", { name: "Обновить" })).toBeNull();
    fireEvent.click(later()!);
    expect(onComplete).toHaveBeenCalledTimes(1);
    giveBack?.();
  }, 15_000);

  it("closes the window from its own button while the title bar lies beneath it", async () => {
    const calls = updateShell({ "plugin:app|version": () => never<string>(), close_window: () => null });
    const view = render(createElement(UpdateOverlay, { onComplete: vi.fn() }));
    fireEvent.click(view.getByTestId("update-close-window"));
    await waitFor(() => expect(calls).toContain("close_window"));
    expect(view.getByTestId("update-overlay").dataset.phase).toBe("checking");
  });
});
