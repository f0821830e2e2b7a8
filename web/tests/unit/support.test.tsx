import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CatalogEntry } from "../../src/catalog/types";
import "../../src/shell/app";
import type { ShellBridge } from "../../src/shell/bridge";
import { ERROR_NOTICE_MS, SENT_NOTICE_MS, SupportMenu } from "../../src/support/SupportMenu";
import { canSend, eligibleProducts, EMPTY_FORM, feedbackArgs, type FeedbackForm } from "../../src/support/feedback";
import { answering } from "./shellStandIn";

const form = (patch: Partial<FeedbackForm>): FeedbackForm => ({ ...EMPTY_FORM, name: "Ира", contact: "i@k.example", ...patch });

describe("what a feedback send carries", () => {
  it.each([
    // subject, report, logs, text → message, kind, withDiagnostics, subject sent
    ["launcher", true, true, "Не запускается", "Не запускается", "report", true, "launcher"],
    ["launcher", true, false, "   ", "   ", "logs", false, "launcher"],
    ["launcher", true, true, "\n\t", "\n\t", "logs", true, "launcher"],
    ["launcher", false, true, "не уйдёт", "", "logs", true, "launcher"],
    ["product", false, false, "Падает", "Падает", "report", false, "nexus"],
    ["product", true, true, "  ", "  ", "logs", true, "nexus"],
  ] as const)("%s report=%s logs=%s %j", (subject, sendReport, sendLogs, problemText, message, kind, withDiagnostics, sent) => {
    const f = form({ subject, sendReport, sendLogs, problemText, selectedProduct: "nexus" });
    expect(canSend(f, false)).toBe(true);
    expect(feedbackArgs(f, "1.0.7")).toEqual({
      kind,
      version: "1.0.7",
      message,
      withDiagnostics,
      name: "Ира",
      contact: "i@k.example",
      subject: sent,
    });
  });

  it("enables sending only when something goes out and a product report names its product", () => {
    expect(canSend(form({ sendReport: false, sendLogs: false, problemText: "x" }), false)).toBe(false);
    expect(canSend(form({ subject: "product", selectedProduct: "" }), false)).toBe(false);
    expect(canSend(form({ subject: "product", selectedProduct: "a", sendReport: false, sendLogs: false }), false)).toBe(true);
    expect(canSend(form({}), true)).toBe(false);
  });

  it("offers installable products only, in catalog order", () => {
    const e = (id: string, category: string, status: string) => ({ id, category, status }) as CatalogEntry;
    const list = [e("a", "product", "in-dev"), e("b", "service", "available"), e("c", "product", "available"), e("d", "product", "available")];
    expect(eligibleProducts(list).map((p) => p.id)).toEqual(["c", "d"]);
  });
});

describe("the support entry's notices", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete window.korvelinShell;
  });

  const feedbackRow = () => screen.getByTestId("support-feedback").textContent;

  /** Sends the dialog as it opens, closes it, and opens the menu where the notice shows. */
  async function sendAndOpenMenu() {
    render(<SupportMenu products={[]} />);
    fireEvent.click(screen.getByTestId("support-button"));
    fireEvent.click(screen.getByTestId("support-feedback"));
    await act(async () => {
      fireEvent.click(screen.getByTestId("feedback-send"));
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    if (screen.queryByTestId("feedback-dialog")) fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByTestId("support-button"));
  }

  it.each([
    ["no shell", null, " — ошибка, нет связи", ERROR_NOTICE_MS, 3000],
    ["a refused send", { success: false, message: "нет" }, " — ошибка, нет связи", ERROR_NOTICE_MS, 3000],
    ["a sent report", { success: true, message: "" }, " — отправлено", SENT_NOTICE_MS, 2500],
  ] as const)("after %s the notice stands until its time and not at it", async (_, answer, notice, ms, expected) => {
    expect(ms).toBe(expected);
    vi.useFakeTimers();
    if (answer)
      window.korvelinShell = {
        invoke: answering({ "plugin:app|version": () => "1.0.7", send_feedback: () => answer }),
        registerCallback: () => 0,
        unregisterCallback: () => {},
        platform: { installRoot: "C:\\KORVELIN", separator: "\\" },
      } as ShellBridge;
    await sendAndOpenMenu();
    expect(feedbackRow()).toContain(notice);
    act(() => vi.advanceTimersByTime(ms - 1));
    expect(feedbackRow()).toContain(notice);
    act(() => vi.advanceTimersByTime(1));
    expect(feedbackRow()).toBe("Обращение в техподдержку");
  });
});
