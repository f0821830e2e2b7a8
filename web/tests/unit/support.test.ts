import { describe, expect, it } from "vitest";
import type { CatalogEntry } from "../../src/catalog/types";
import { canSend, eligibleProducts, EMPTY_FORM, feedbackArgs, type FeedbackForm } from "../../src/support/feedback";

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
