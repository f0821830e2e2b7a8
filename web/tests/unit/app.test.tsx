// The page root when something below the title bar fails to render.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { App } from "../../src/App";
import { answering } from "./shellStandIn";

// jsdom draws none of the decorative layers (they animate through the Web Animations API).
vi.mock("../../src/intro/IntroScreen", () => ({ IntroScreen: () => null }));
vi.mock("../../src/intro/Backdrop", () => ({ Backdrop: () => null }));
vi.mock("../../src/frame/MainArea", async (original) => ({
  ...(await original<typeof import("../../src/frame/MainArea")>()),
  MainArea: () => {
    throw new Error("broken entry");
  },
}));

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.korvelinShell;
});

// The whole page root renders here: give a loaded machine room.
it("a render that throws below the title bar keeps the window controls and offers a reload", { timeout: 30_000 }, async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  // The page's own catalog request stays off the network.
  vi.stubGlobal("fetch", () => Promise.reject(new Error("offline")));
  const invoke = answering({
    fetch_url: () => ({ success: false, data: "", status: 0 }),
    "plugin:app|version": () => "1.0.7",
    close_window: () => null,
    minimize_window: () => null,
  });
  window.korvelinShell = { invoke, registerCallback: () => 1, unregisterCallback: () => {}, platform: { installRoot: "/r", separator: "/" } };
  render(<App />);

  // The frame is built once the page has been drawn.
  const failure = await screen.findByTestId("frame-failure", {}, { timeout: 10_000 });
  expect(failure.textContent).toContain("Не удалось показать содержимое окна.");
  expect(failure.querySelector("button")?.textContent).toBe("Перезагрузить");
  const titleBar = within(screen.getByTestId("title-bar"));
  fireEvent.click(titleBar.getByTitle("Закрыть"));
  fireEvent.click(titleBar.getByTitle("Свернуть"));
  expect(invoke).toHaveBeenCalledWith("close_window", {});
  expect(invoke).toHaveBeenCalledWith("minimize_window", {});
});
