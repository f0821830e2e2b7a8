import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CatalogEntry } from "../../src/catalog/types";
import { SettingsMenu } from "../../src/settings/SettingsMenu";

beforeEach(() => localStorage.clear());
afterEach(cleanup);

const solution = (id: string, name: string) => ({ id, name, category: "solution", status: "available" }) as CatalogEntry;

function open(hidden: string[] = [], solutions: CatalogEntry[] = [solution("s1", "Альфа"), solution("s2", "Бета")]) {
  const onToggle = vi.fn();
  render(<SettingsMenu solutions={solutions} hiddenSolutions={hidden} onToggleSolution={onToggle} onCheckUpdates={() => {}} />);
  fireEvent.click(screen.getByTestId("settings-button"));
  return onToggle;
}

describe("settings menu", () => {
  it("shows the defaults when nothing is stored", () => {
    open();
    expect((screen.getByTestId("settings-lang") as HTMLSelectElement).value).toBe("ru");
    expect((screen.getByTestId("settings-install") as HTMLInputElement).value).toBe("%LOCALAPPDATA%KorvelinPrograms");
    expect((screen.getByTestId("settings-temp") as HTMLInputElement).value).toBe("%TEMP%");
    expect(screen.getByText("Громкость: 100%")).toBeTruthy();
  });

  it("shows hidden solutions muted and passes the id on a row click", () => {
    const onToggle = open(["s2"]);
    const rows = screen.getAllByTestId("settings-solution");
    expect(rows.map((r) => r.dataset.shown)).toEqual(["true", "false"]);
    expect(rows[1].textContent).toContain("Скрыт");
    expect(rows[0].textContent).toContain("Показывается в сайдбаре");
    fireEvent.click(rows[1]);
    expect(onToggle).toHaveBeenCalledWith("s2");
  });

  it("keeps its heading without solutions, stays open on a press inside and closes on one outside", () => {
    open([], []);
    expect(screen.getByText("ДРУГИЕ РЕШЕНИЯ (САЙДБАР)")).toBeTruthy();
    expect(screen.queryAllByTestId("settings-solution")).toHaveLength(0);
    fireEvent.mouseDown(screen.getByText("НАСТРОЙКИ ЛАУНЧЕРА"));
    expect(screen.queryByTestId("settings-panel")).not.toBeNull();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId("settings-panel")).toBeNull();
  });
});
