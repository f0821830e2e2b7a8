// A stand-in for the launcher's script bridge: injected before any page
// script, it answers commands from a table that the test gives, records every
// call, and delivers events to the page's listeners. The table, the calls and
// the events are typed from the page's own declaration of the commands.
//
//   const bridge = await installTestBridge(page, {
//     answers: { fetch_url: catalogAnswer(catalog), ping_host: 42, is_installed: fail("нет") },
//   });
//   await page.goto("/");
//   await bridge.waitForCall("track_click");
//   await bridge.emit("download-progress", { product_id: "x", progress: 50, downloaded: 1, total: 2 });
import type { Page } from "@playwright/test";
import type { AnswerOf, ArgsOf, CommandName, EventName, EventPayload, FetchResult } from "../../../src/shell/commands";

export interface ShellPlatformValues {
  installRoot: string;
  separator: string;
}

/** An answer as the page receives it: a value, a rejection, a computed answer, or none ever. */
type BridgeAnswer =
  | { value: unknown; delayMs?: number }
  | { error: string; delayMs?: number }
  | { fn: string; delayMs?: number }
  | { hang: true };

/** A call of one command, as the page made it. */
export interface BridgeCall<C extends CommandName> {
  cmd: C;
  args: ArgsOf<C>;
  at: number;
}

/** A call of any command. */
export interface AnyCall {
  cmd: CommandName;
  args: Record<string, unknown>;
  at: number;
}

/** The stand-in answers the event subscriptions itself. */
export type AnsweredCommand = Exclude<CommandName, "plugin:event|listen" | "plugin:event|unlisten">;

const WRAPPED = "__bridgeAnswer";

interface Wrapped {
  readonly [WRAPPED]: true;
}

export interface Replied<T> extends Wrapped {
  readonly value: T;
  readonly delayMs?: number;
}

/** An answer of another shape than the command's, for the page's own check of answers. */
export interface Malformed extends Replied<unknown> {
  readonly malformed: true;
}

export interface Failed extends Wrapped {
  readonly error: string;
  readonly delayMs?: number;
}

export interface Computed<C extends AnsweredCommand> extends Wrapped {
  readonly fn: string;
  readonly delayMs?: number;
  /** Only in the type: the commands that it may answer. */
  readonly answers?: (cmd: C) => void;
}

export interface Hung extends Wrapped {
  readonly hang: true;
}

/** An answer of the table: the command's answer as it stands, or one made by the helpers below. */
export type Answer<C extends AnsweredCommand> = AnswerOf<C> | Replied<AnswerOf<C>> | Computed<C> | Malformed | Failed | Hung;

export type AnswerTable = { [C in AnsweredCommand]?: Answer<C> };

export interface TestBridgeOptions {
  /** Command name → answer. */
  answers?: AnswerTable;
  platform?: ShellPlatformValues;
}

/** Answers a value, optionally after a delay. */
export function reply<T>(value: T, delayMs?: number): Replied<T> {
  return { [WRAPPED]: true, value, delayMs };
}

/** Answers a value that is not of the command's shape, as a faulty host would. */
export function malformed(value: unknown, delayMs?: number): Malformed {
  return { [WRAPPED]: true, value, delayMs, malformed: true };
}

/** Rejects the call with the given text, as the shell does for a failed command. */
export function fail(error: string, delayMs?: number): Failed {
  return { [WRAPPED]: true, error, delayMs };
}

/**
 * Computes the answer in the page from the arguments; the function must be self-contained.
 * Written outside a table, it names the commands that it answers: compute<"is_installed">(...).
 */
export function compute<C extends AnsweredCommand>(
  fn: (args: ArgsOf<C>, calls: AnyCall[]) => AnswerOf<C> | Promise<AnswerOf<C>>,
  delayMs?: number,
): Computed<C> {
  return { [WRAPPED]: true, fn: fn.toString(), delayMs };
}

/** Never answers. */
export function hang(): Hung {
  return { [WRAPPED]: true, hang: true };
}

/** A successful fetch_url answer carrying a document. */
export function catalogAnswer(catalog: unknown): Replied<FetchResult> {
  return reply({ success: true, data: JSON.stringify(catalog), status: 200 });
}

export const DEFAULT_ANSWERS: AnswerTable = {
  "plugin:app|version": "1.0.7",
  "plugin:window|start_dragging": null,
  minimize_window: null,
  toggle_maximize: null,
  close_window: null,
  open_url: null,
  track_click: null,
  is_installed: false,
  get_installed_version: "",
  downloads_dir_size: 0,
  ping_host: 25,
  fetch_url: { success: false, data: "", status: 0 },
};

function normalise(answers: AnswerTable): Record<string, BridgeAnswer> {
  const out: Record<string, BridgeAnswer> = {};
  for (const [cmd, a] of Object.entries(answers)) {
    const wrapped = a !== null && typeof a === "object" && (a as Record<string, unknown>)[WRAPPED] === true;
    out[cmd] = wrapped ? (a as BridgeAnswer) : { value: a };
  }
  return out;
}

function bridgeInitScript(init: { answers: Record<string, BridgeAnswer>; platform: ShellPlatformValues }) {
  const answers = init.answers;
  const calls: { cmd: string; args: Record<string, unknown>; at: number }[] = [];
  const callbacks = new Map<number, (e: unknown) => void>();
  const listeners = new Map<string, Set<number>>();
  let nextId = 1;

  const answerOf = (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
    const a = answers[cmd] as Record<string, unknown> | undefined;
    if (!a) return Promise.reject(`unknown command: ${cmd}`);
    if (a.hang) return new Promise(() => {});
    const settle = (): unknown => {
      if ("error" in a) throw a.error;
      if ("fn" in a) return (0, eval)(`(${String(a.fn)})`)(args, calls);
      return a.value;
    };
    const delay = Number(a.delayMs ?? 0);
    return new Promise((resolve) => setTimeout(resolve, delay)).then(settle);
  };

  const invoke = (cmd: string, args?: Record<string, unknown>): Promise<unknown> => {
    const a = args ?? {};
    calls.push({ cmd, args: JSON.parse(JSON.stringify(a)) as Record<string, unknown>, at: Date.now() });
    if (cmd === "plugin:event|listen") {
      const event = String(a.event);
      const handler = Number(a.handler);
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return Promise.resolve(handler);
    }
    if (cmd === "plugin:event|unlisten") {
      listeners.get(String(a.event))?.delete(Number(a.eventId));
      return Promise.resolve(null);
    }
    return answerOf(cmd, a);
  };

  const shell = Object.freeze({
    invoke,
    registerCallback(cb: (e: unknown) => void): number {
      const id = nextId++;
      callbacks.set(id, cb);
      return id;
    },
    unregisterCallback(id: number): void {
      callbacks.delete(id);
    },
    platform: Object.freeze({ ...init.platform }),
  });
  Object.defineProperty(window, "korvelinShell", { value: shell, configurable: false, writable: false });

  Object.defineProperty(window, "__korvelinTestBridge", {
    value: {
      calls,
      setAnswer(cmd: string, a: unknown) {
        answers[cmd] = a as BridgeAnswer;
      },
      emit(event: string, payload: unknown): number {
        let delivered = 0;
        for (const id of listeners.get(event) ?? []) {
          const cb = callbacks.get(id);
          if (cb) {
            cb({ event, id, payload });
            delivered++;
          }
        }
        return delivered;
      },
      listenerCount(event: string): number {
        return listeners.get(event)?.size ?? 0;
      },
    },
  });
}

interface BridgeControl {
  calls: AnyCall[];
  setAnswer(cmd: string, a: unknown): void;
  emit(event: string, payload: unknown): number;
  listenerCount(event: string): number;
}

declare global {
  interface Window {
    __korvelinTestBridge?: BridgeControl;
  }
}

export class TestBridge {
  constructor(private readonly page: Page) {}

  /** Every call so far (or those of one command), in order. */
  calls(): Promise<AnyCall[]>;
  calls<C extends CommandName>(cmd: C): Promise<BridgeCall<C>[]>;
  calls(cmd?: CommandName): Promise<AnyCall[]> {
    return this.page.evaluate((c) => {
      const all = window.__korvelinTestBridge?.calls ?? [];
      return c ? all.filter((x) => x.cmd === c) : all;
    }, cmd);
  }

  /** Waits until a call of the command (matching the predicate, if given) has been made, and gives it. */
  async waitForCall<C extends CommandName>(
    cmd: C,
    predicate: (call: BridgeCall<C>) => boolean = () => true,
    timeoutMs = 5_000,
  ): Promise<BridgeCall<C>> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const match = (await this.calls(cmd)).find(predicate);
      if (match) return match;
      if (Date.now() > deadline) throw new Error(`no call of ${cmd} within ${timeoutMs} ms`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  /** Replaces a command's answer from now on. */
  setAnswer<C extends AnsweredCommand>(cmd: C, answer: Answer<C>): Promise<void> {
    const [a] = Object.values(normalise({ [cmd]: answer }));
    return this.page.evaluate(([c, v]) => window.__korvelinTestBridge?.setAnswer(c as string, v), [cmd, a] as const);
  }

  /** Delivers a native event to the page's listeners; gives how many got it. */
  emit<E extends EventName>(event: E, payload: EventPayload<E>): Promise<number> {
    return this.page.evaluate(([e, p]) => window.__korvelinTestBridge?.emit(e as string, p) ?? 0, [event, payload] as const);
  }

  listenerCount(event: EventName): Promise<number> {
    return this.page.evaluate((e) => window.__korvelinTestBridge?.listenerCount(e) ?? 0, event);
  }
}

/** Injects the bridge into every document the page loads from now on. */
export async function installTestBridge(page: Page, options: TestBridgeOptions = {}): Promise<TestBridge> {
  const answers = normalise({ ...DEFAULT_ANSWERS, ...(options.answers ?? {}) });
  const platform = options.platform ?? { installRoot: "C:\\KORVELIN", separator: "\\" };
  await page.addInitScript(bridgeInitScript, { answers, platform });
  return new TestBridge(page);
}

/** Keeps a test off the network: every request that does not go to 127.0.0.1 fails at once. */
export async function blockOutsideRequests(page: Page): Promise<string[]> {
  const blocked: string[] = [];
  await page.context().route(
    (url) => url.hostname !== "127.0.0.1",
    (route) => {
      blocked.push(`${route.request().method()} ${route.request().url()}`);
      return route.abort("internetdisconnected");
    },
  );
  return blocked;
}
