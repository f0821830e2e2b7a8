import type { CatalogEntry } from "../catalog/types";

export type FeedbackSubject = "launcher" | "product";

export const NAME_LIMIT = 100;
export const CONTACT_LIMIT = 120;
export const PROBLEM_LIMIT = 2000;

export interface FeedbackForm {
  name: string;
  contact: string;
  subject: FeedbackSubject;
  selectedProduct: string;
  problemText: string;
  sendReport: boolean;
  sendLogs: boolean;
}

export interface FeedbackArgs {
  kind: "report" | "logs";
  version: string;
  message: string;
  withDiagnostics: boolean;
  name: string;
  contact: string;
  subject: string;
}

export const EMPTY_FORM: FeedbackForm = {
  name: "",
  contact: "",
  subject: "launcher",
  selectedProduct: "",
  problemText: "",
  sendReport: true,
  sendLogs: true,
};

/** Products a report can be about: installable products, in catalog order. */
export function eligibleProducts(products: CatalogEntry[]): CatalogEntry[] {
  return products.filter((p) => p.category === "product" && p.status !== "in-dev");
}

/** Something must go out, and a product report must name its product. */
export function canSend(form: FeedbackForm, sending: boolean): boolean {
  if (sending) return false;
  if (form.subject === "launcher" && !form.sendReport && !form.sendLogs) return false;
  if (form.subject === "product" && form.selectedProduct === "") return false;
  return true;
}

/** The send_feedback arguments for the dialog's fields; the text goes out as typed. */
export function feedbackArgs(form: FeedbackForm, version: string): FeedbackArgs {
  const message = form.subject === "product" || form.sendReport ? form.problemText : "";
  return {
    kind: /\S/.test(message) ? "report" : "logs",
    version,
    message,
    withDiagnostics: form.sendLogs,
    name: form.name,
    contact: form.contact,
    subject: form.subject === "launcher" ? "launcher" : form.selectedProduct,
  };
}
