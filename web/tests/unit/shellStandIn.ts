// The `invoke` of a stand-in launcher for unit tests: each command answers from the test's
// table, typed from the page's own declaration of the commands; a command the table leaves out,
// and an answer that throws, reject the call.
//
//   window.korvelinShell = { invoke: answering({ is_installed: () => true }), ... };
import { vi } from "vitest";
import type { AnswerOf, ArgsOf, CommandName } from "../../src/shell/commands";

const MALFORMED = Symbol("malformed");

/** An answer of another shape than the command's, for the page's own check of answers. */
export interface Malformed {
  readonly [MALFORMED]: unknown;
}

export function malformed(value: unknown): Malformed {
  return { [MALFORMED]: value };
}

export type StandInAnswers = {
  [C in CommandName]?: (args: ArgsOf<C>) => AnswerOf<C> | Promise<AnswerOf<C>> | Malformed;
};

type AnyAnswer = (args: Record<string, unknown>) => unknown;

export function answering(answers: StandInAnswers) {
  return vi.fn((cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    const answer = (answers as Record<string, AnyAnswer | undefined>)[cmd];
    if (!answer) return Promise.reject(new Error(`no ${cmd}`));
    try {
      const value = answer(args);
      // An answer's own promise is handed on as it is: it settles when the test says.
      return Promise.resolve(typeof value === "object" && value !== null && MALFORMED in value ? value[MALFORMED] : value);
    } catch (err) {
      return Promise.reject(err);
    }
  });
}
