// The answer of the launcher's product commands, and what the page does with any other shape.

import type { CommandResult } from "./commands";

export type { CommandResult };

/** Shown when a command answers something other than a `CommandResult`. */
export const MALFORMED_ANSWER = "Неверный ответ лаунчера";

export function isCommandResult(v: unknown): v is CommandResult {
  if (typeof v !== "object" || v === null) return false;
  const r = v as Record<string, unknown>;
  return typeof r.success === "boolean" && typeof r.message === "string";
}

/** The answer itself, or a failure with its own text when it has another shape. */
export function asCommandResult(v: unknown): CommandResult {
  return isCommandResult(v) ? v : { success: false, message: MALFORMED_ANSWER };
}
