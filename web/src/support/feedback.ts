import type { CommandResult } from "../shell/commands";
import type { CatalogEntry } from "../catalog/types";
import { TIMED_OUT, within } from "../shared/deadline";
import { failureText } from "../shell/bridge";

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

/** The longest the page waits for a send (the host's own limit for the post is 15 s). */
export const SEND_LIMIT_MS = 30_000;
/** The longest a send waits for the version query before it goes out with "unknown". */
export const VERSION_LIMIT_MS = 5_000;

/** Said when a send succeeded and the host gave no text of its own. */
export const SENT_WORD = "Обращение отправлено";
/** What a failure's reason follows, as the launcher's log writes it. */
export const NOT_SENT = "Обращение не отправлено: ";
export const NO_SHELL_REASON = "отправка работает только в окне лаунчера";
export const NO_ANSWER_REASON = `лаунчер не ответил за ${SEND_LIMIT_MS / 1000} секунд`;

/** How a send ended, with the words for the user; `textSent` tells whether the problem text went out. */
export type SendOutcome = { ok: true; word: string; textSent: boolean } | { ok: false; word: string };

export interface FeedbackHost {
  inShell(): boolean;
  version(): Promise<string>;
  send(args: FeedbackArgs): Promise<CommandResult>;
}

/** One send of the form as it stands; never rejects, and ends within VERSION_LIMIT_MS + SEND_LIMIT_MS. */
export async function sendFeedback(form: FeedbackForm, host: FeedbackHost): Promise<SendOutcome> {
  if (!host.inShell()) return { ok: false, word: NOT_SENT + NO_SHELL_REASON };
  let version = "unknown";
  try {
    const asked = await within(host.version(), VERSION_LIMIT_MS);
    if (asked !== TIMED_OUT) version = asked;
  } catch {
    // the report goes out without it
  }
  const args = feedbackArgs(form, version);
  let answer: CommandResult | typeof TIMED_OUT;
  try {
    answer = await within(host.send(args), SEND_LIMIT_MS);
  } catch (err) {
    return { ok: false, word: NOT_SENT + failureText(err) };
  }
  if (answer === TIMED_OUT) return { ok: false, word: NOT_SENT + NO_ANSWER_REASON };
  if (!answer.success) return { ok: false, word: NOT_SENT + (answer.message || "сервер не принял обращение") };
  return { ok: true, word: answer.message || SENT_WORD, textSent: args.message !== "" };
}
