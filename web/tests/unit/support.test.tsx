import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CatalogEntry } from "../../src/catalog/types";
import "../../src/shell/app";
import type { ShellBridge } from "../../src/shell/bridge";
import { ERROR_NOTICE_MS, SENT_NOTICE_MS, SupportMenu } from "../../src/support/SupportMenu";
import type { CommandResult } from "../../src/shell/commands";
import { NAME_FOCUS_MS } from "../../src/support/FeedbackDialog";
import {
  canSend,
  eligibleProducts,
  EMPTY_FORM,
  feedbackArgs,
  NO_ANSWER_REASON,
  NO_SHELL_REASON,
  NOT_SENT,
  SEND_LIMIT_MS,
  sendFeedback,
  SENT_WORD,
  VERSION_LIMIT_MS,
  type FeedbackArgs,
  type FeedbackForm,
  type FeedbackHost,
  type SendOutcome,
} from "../../src/support/feedback";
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

describe("a send and its outcome", () => {
  const host = (patch: Partial<FeedbackHost> = {}): FeedbackHost => ({
    inShell: () => true,
    version: async () => "1.0.7",
    send: async () => ({ success: true, message: "Отчёт отправлен в техподдержку" }),
    ...patch,
  });
  const never = <T,>() => new Promise<T>(() => {});

  afterEach(() => vi.useRealTimers());

  it.each<[string, Partial<FeedbackHost>, SendOutcome]>([
    ["outside the launcher", { inShell: () => false }, { ok: false, word: NOT_SENT + NO_SHELL_REASON }],
    ["a refusal with the host's text", { send: async () => ({ success: false, message: "Сервер ответил: HTTP 503 Service Unavailable" }) }, {
      ok: false,
      word: "Обращение не отправлено: Сервер ответил: HTTP 503 Service Unavailable",
    }],
    ["a failed call", { send: () => Promise.reject(new Error("Неверный ответ лаунчера")) }, { ok: false, word: "Обращение не отправлено: Неверный ответ лаунчера" }],
    ["a send that never answers", { send: never }, { ok: false, word: NOT_SENT + NO_ANSWER_REASON }],
    ["a success", {}, { ok: true, word: "Отчёт отправлен в техподдержку", textSent: true }],
    ["a success without a text", { send: async () => ({ success: true, message: "" }) }, { ok: true, word: SENT_WORD, textSent: true }],
  ])("%s", async (_name, patch, expected) => {
    vi.useFakeTimers();
    const outcome = sendFeedback(form({ problemText: "Падает" }), host(patch));
    await vi.advanceTimersByTimeAsync(SEND_LIMIT_MS);
    expect(await outcome).toEqual(expected);
  });

  it("goes out with the version \"unknown\" when the query does not answer in time; the logs alone leave the text", async () => {
    vi.useFakeTimers();
    const send = vi.fn(async (_args: FeedbackArgs) => ({ success: true, message: "Логи отправлены в техподдержку" }));
    const outcome = sendFeedback(form({ problemText: "не уйдёт", sendReport: false }), host({ version: never, send }));
    await vi.advanceTimersByTimeAsync(VERSION_LIMIT_MS);
    expect(await outcome).toEqual({ ok: true, word: "Логи отправлены в техподдержку", textSent: false });
    expect(send.mock.calls[0][0]).toMatchObject({ version: "unknown", message: "", kind: "logs" });
  });
});

describe("the dialog around a send", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete window.korvelinShell;
  });

  function shell(sendFeedbackAnswer: () => Promise<CommandResult>) {
    window.korvelinShell = {
      invoke: answering({ "plugin:app|version": () => "1.0.7", send_feedback: sendFeedbackAnswer }),
      registerCallback: () => 0,
      unregisterCallback: () => {},
      platform: { installRoot: "C:\\KORVELIN", separator: "\\" },
    };
  }
  const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

  async function openWith(text: string) {
    render(<SupportMenu products={[{ id: "nexus", name: "Nexus", category: "product", status: "available" } as CatalogEntry]} />);
    fireEvent.click(screen.getByTestId("support-button"));
    fireEvent.click(screen.getByTestId("support-feedback"));
    fireEvent.change(screen.getByTestId("feedback-text"), { target: { value: text } });
  }

  it("locks what shapes the report while it is sent; one that never answers fails in the dialog, which takes changes again", async () => {
    vi.useFakeTimers();
    shell(() => new Promise(() => {}));
    await openWith("Падает");
    fireEvent.click(screen.getByTestId("feedback-send"));
    await settle();
    expect(screen.getByTestId("feedback-send").textContent).toBe("ОТПРАВКА...");
    for (const id of ["feedback-subject-launcher", "feedback-subject-product", "feedback-report", "feedback-logs"])
      expect((screen.getByTestId(id) as HTMLButtonElement | HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("feedback-subject-product"));
    await act(() => vi.advanceTimersByTimeAsync(SEND_LIMIT_MS));
    expect(screen.getByTestId("feedback-failure").textContent).toBe(NOT_SENT + NO_ANSWER_REASON);
    expect(screen.getByTestId("feedback-send").textContent).toBe("ОТПРАВИТЬ");
    expect(screen.getByTestId("feedback-subject-launcher").getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByTestId("feedback-subject-product"));
    expect((screen.getByTestId("feedback-product") as HTMLSelectElement).disabled).toBe(false);
  });

  it("a success with the text unsent keeps it, closes the dialog and says so beside the button", async () => {
    vi.useFakeTimers();
    shell(async () => ({ success: true, message: "Логи отправлены в техподдержку" }));
    await openWith("не уйдёт");
    fireEvent.click(screen.getByTestId("feedback-report"));
    fireEvent.click(screen.getByTestId("feedback-send"));
    await settle();
    expect(screen.queryByTestId("feedback-dialog")).toBeNull();
    expect(screen.getByTestId("support-word").textContent).toBe("Логи отправлены в техподдержку");
    await act(() => vi.advanceTimersByTimeAsync(SENT_NOTICE_MS));
    expect(screen.queryByTestId("support-word")).toBeNull();
    fireEvent.click(screen.getByTestId("support-button"));
    fireEvent.click(screen.getByTestId("support-feedback"));
    expect((screen.getByTestId("feedback-text") as HTMLTextAreaElement).value).toBe("не уйдёт");
  });

  it("a failure after the dialog was closed is said beside the button", async () => {
    vi.useFakeTimers();
    let refuse = (_: CommandResult) => {};
    shell(() => new Promise((r) => (refuse = r)));
    await openWith("Падает");
    fireEvent.click(screen.getByTestId("feedback-send"));
    await settle();
    fireEvent.keyDown(document, { key: "Escape" });
    refuse({ success: false, message: "Ошибка сети: timeout" });
    await settle();
    expect(screen.getByTestId("support-word").textContent).toBe("Обращение не отправлено: Ошибка сети: timeout");
    expect(screen.getByTestId("support-word").dataset.ok).toBe("false");
  });

  it("the name field takes the focus a moment after opening, unless a field has it already", async () => {
    vi.useFakeTimers();
    render(<SupportMenu products={[]} />);
    fireEvent.click(screen.getByTestId("support-button"));
    fireEvent.click(screen.getByTestId("support-feedback"));
    screen.getByTestId("feedback-text").focus();
    await act(() => vi.advanceTimersByTimeAsync(NAME_FOCUS_MS));
    expect(document.activeElement).toBe(screen.getByTestId("feedback-text"));
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByTestId("support-button"));
    fireEvent.click(screen.getByTestId("support-feedback"));
    await act(() => vi.advanceTimersByTimeAsync(NAME_FOCUS_MS));
    expect(document.activeElement).toBe(screen.getByTestId("feedback-name"));
  });
});
