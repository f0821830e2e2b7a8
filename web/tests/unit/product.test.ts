import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ProductCard } from "../../src/product/ProductCard";
import { badgeLabel, buttonLabel, downloadedFileOf, exeNameOf, installKindOf, shortcutNameOf } from "../../src/product/helpers";
import { getStatus, setStatus, subscribe } from "../../src/status/store";
import type { CommandResult } from "../../src/shell/commands";
import { entry } from "./catalogEntry";
import { answering, type StandInAnswers } from "./shellStandIn";

describe("product card helpers", () => {
  it.each([
    [true, "https://k.example/App.EXE", "portable-exe"],
    [false, "https://k.example/app.exe", "installer"],
    [false, "https://k.example/pack.ZIP", "archive"],
    [true, "https://k.example/pack.zip", "archive"],
    [undefined, "https://k.example/setup.msi", "installer"],
    [false, "https://k.example/pack.zip?token=abc", "archive"],
    [true, "https://k.example/App.exe#v2", "portable-exe"],
    [false, "https://k.example/dl?file=pack.zip", "installer"],
  ] as const)("portable=%s %s → %s", (portable, link, kind) => {
    expect(installKindOf({ portable }, link)).toBe(kind);
  });

  it.each([
    ["Скачан: C:\\KORVELIN\\downloads\\a.exe", "C:\\KORVELIN\\downloads\\a.exe"],
    ["Скачан:   /home/u/KORVELIN/x.zip  ", "/home/u/KORVELIN/x.zip"],
    ["Скачан:", ""],
    ["Скачан:   ", ""],
    ["Скачан: /d/Скачан:b", "/d/Скачан:b"],
  ])("downloaded file of %j", (message, file) => {
    expect(downloadedFileOf(message)).toBe(file);
  });

  it("names the executable and the shortcut by the catalog's fallbacks", () => {
    expect(exeNameOf({ shortcutName: "Nexus", executable: "nx.exe", name: "Nexus Guard" })).toBe("Nexus");
    expect(exeNameOf({ shortcutName: "", executable: "nx.exe", name: "Nexus Guard" })).toBe("nx.exe");
    expect(exeNameOf({ name: "Nexus Guard" })).toBe("nexus guard");
    expect(shortcutNameOf({ shortcutName: "", name: "Nexus Guard" })).toBe("Nexus Guard");
  });

  it.each([
    ["available", false, "НЕ УСТАНОВЛЕНА", "СКАЧАТЬ"],
    ["update-available", false, "ЕСТЬ ОБНОВЛЕНИЕ", "ОБНОВИТЬ"],
    ["installed", false, "АКТИВИРОВАНА", "ЗАПУСТИТЬ"],
    ["in-dev", false, "В РАЗРАБОТКЕ", "СКОРО"],
    ["launching", true, "ЗАПУСК...", "ЗАПУСК..."],
    ["updating", true, "УСТАНОВКА...", "ЗАГРУЗКА..."],
    ["beta", false, "beta", "..."],
    ["constructor", false, "constructor", "..."],
  ])("status %s (busy %s): badge %s, button %s", (status, busy, badge, button) => {
    expect(badgeLabel(status)).toBe(badge);
    expect(buttonLabel(status, busy)).toBe(button);
  });
});

describe("product card flows", () => {
  afterEach(() => {
    cleanup();
    delete window.korvelinShell;
  });

  const refused = (message: string) => () => ({ success: false, message });
  const downloaded = () => ({ success: true, message: "Скачан: C:\\KORVELIN\\downloads\\p.exe" });

  // The card falls back to the catalog's status, not to what it showed before; the store keeps its entry.
  it.each([
    {
      name: "an update whose download fails",
      catalog: "available",
      stored: "update-available",
      fileVersion: "1.0.0",
      answers: { download_product: refused("Сервер ответил 404") },
      event: "update",
      shown: "Сервер ответил 404",
      button: "СКАЧАТЬ",
    },
    {
      name: "an update whose installer is refused",
      catalog: "available",
      stored: "update-available",
      fileVersion: "1.0.0",
      answers: { download_product: downloaded, install_product: refused("Установщик не запущен") },
      event: "update",
      shown: "Установщик не запущен",
      button: "СКАЧАТЬ",
    },
    {
      name: "an install whose download fails, the catalog now listing the product as in development",
      catalog: "in-dev",
      stored: "available",
      fileVersion: "",
      answers: { download_product: refused("Сервер ответил 500") },
      event: "download",
      shown: "Сервер ответил 500",
      button: "СКОРО",
    },
  ])("$name: the card shows the catalog status, the store keeps $stored", async ({ name, catalog, stored, fileVersion, answers, event, shown, button }) => {
    const id = `flow ${name}`;
    setStatus(id, stored);
    const calls: [string, Record<string, unknown>][] = [];
    const table: StandInAnswers = {
      is_installed: () => true,
      get_installed_version: () => fileVersion,
      ...answers,
    };
    const answer = answering(table);
    window.korvelinShell = {
      invoke: (cmd: string, args: Record<string, unknown> = {}) => {
        calls.push([cmd, args]);
        return answer(cmd, args);
      },
      registerCallback: () => 1,
      unregisterCallback: () => {},
      platform: { installRoot: "C:\\KORVELIN", separator: "\\" },
    };
    const product = entry({ id, status: catalog, downloadUrl: "https://k.example/p-setup.exe" });
    render(createElement(ProductCard, { product }));
    const card = screen.getByTestId("product-card");
    const action = screen.getByTestId("product-action");
    await waitFor(() => expect(calls.map(([cmd]) => cmd)).toContain("get_installed_version"));
    // Let the check finish before the press.
    await act(() => new Promise((done) => setTimeout(done, 0)));
    expect(card.dataset.status).toBe(stored);

    fireEvent.click(action);
    await waitFor(() => expect(card.dataset.busy).toBe("false"));
    expect(calls.find(([cmd]) => cmd === "download_product")?.[1].event).toBe(event);
    expect(card.dataset.status).toBe(catalog);
    expect(action.textContent).toBe(button);
    expect(screen.getByTestId("product-error").textContent).toBe(`· ${shown}`);
    expect(getStatus(id)).toBe(stored);
  });
});

describe("a flow started while the card's check is out", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete window.korvelinShell;
  });

  // The check is held until the flow has started; its answer then says the folder is gone.
  it.each([
    { name: "a refused launch", press: "product-action", cmd: "launch_product", answer: { success: false, message: "Отказано" } },
    { name: "a started launch", press: "product-action", cmd: "launch_product", answer: { success: true, message: "Запущен" } },
    { name: "a refused removal", press: "product-uninstall", cmd: "uninstall_product", answer: { success: false, message: "Отказано" } },
  ])("$name: the check stops without writing", async ({ name, press, cmd, answer }) => {
    vi.useFakeTimers();
    vi.spyOn(window, "confirm").mockReturnValue(true);
    const id = `held check ${name}`;
    setStatus(id, "installed");
    const written: (string | undefined)[] = [];
    const off = subscribe(() => written.push(getStatus(id)));
    let answerCheck: (installed: boolean) => void = () => {};
    let answerFlow: () => void = () => {};
    const calls: string[] = [];
    const answers = answering({
      "plugin:event|listen": () => 1,
      "plugin:event|unlisten": () => null,
      is_installed: () => new Promise<boolean>((done) => (answerCheck = done)),
      [cmd]: () => new Promise<CommandResult>((done) => (answerFlow = () => done(answer))),
    });
    window.korvelinShell = {
      invoke: (c: string, args?: Record<string, unknown>) => {
        if (!c.startsWith("plugin:")) calls.push(c);
        return answers(c, args);
      },
      registerCallback: () => 1,
      unregisterCallback: () => {},
      platform: { installRoot: "C:\\KORVELIN", separator: "\\" },
    };
    const product = entry({ id });
    render(createElement(ProductCard, { product }));
    const card = screen.getByTestId("product-card");
    expect(card.dataset.status).toBe("installed");
    expect(calls).toEqual(["is_installed"]);

    fireEvent.click(screen.getByTestId(press));
    expect(card.dataset.busy).toBe("true");
    await act(async () => {
      answerCheck(false);
      await vi.advanceTimersByTimeAsync(0);
    });
    await act(async () => {
      answerFlow();
      await vi.advanceTimersByTimeAsync(1_000);
    });
    off();
    expect(card.dataset.busy).toBe("false");
    expect(card.dataset.status).toBe("installed");
    expect(getStatus(id)).toBe("installed");
    expect(written).toEqual([]);
    expect(calls).toEqual(["is_installed", cmd]);
  });
});
