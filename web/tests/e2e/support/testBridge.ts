// A stand-in for the launcher's script bridge: injected before any page
// script, it answers commands from a table that the test gives, records every
// call, and delivers events to the page's listeners.
//
//   const bridge = await installTestBridge(page, {
//     answers: { fetch_url: catalogAnswer(catalog), ping_host: 42, is_installed: fail("нет") },
//   });
//   await page.goto("/");
//   await bridge.waitForCall("track_click");
//   await bridge.emit("download-progress", { product_id: "x", progress: 50, downloaded: 1, total: 2 });
import type { Page } from "@playwright/test";

export interface ShellPlatformValues {
  installRoot: string;
  separator: string;
}

/** An answer of the table: a value, a rejection, a computed answer, or none ever. */
export type BridgeAnswer =
  | { value: unknown; delayMs?: number }
  | { error: string; delayMs?: number }
  | { fn: string; delayMs?: number }
  | { hang: true };

export interface BridgeCall {
  cmd: string;
  args: Record<string, unknown>;
  at: number;
}

export interface TestBridgeOptions {
  /** Command name → answer. A plain value (not made by the helpers below) is answered as it stands. */
  answers?: Record<string, unknown>;
  platform?: ShellPlatformValues;
}

const WRAPPED = "__bridgeAnswer";

/** Answers a value, optionally after a delay. */
export function reply(value: unknown, delayMs?: number): BridgeAnswer {
  return { [WRAPPED]: true, value, delayMs } as BridgeAnswer;
}

/** Rejects the call with the given text, as the shell does for a failed command. */
export function fail(error: string, delayMs?: number): BridgeAnswer {
  return { [WRAPPED]: true, error, delayMs } as BridgeAnswer;
}

/** Computes the answer in the page from the arguments; the function must be self-contained. */
export function compute(fn: (args: Record<string, unknown>, calls: BridgeCall[]) => unknown, delayMs?: number): BridgeAnswer {
  return { [WRAPPED]: true, fn: fn.toString(), delayMs } as BridgeAnswer;
}

/** Never answers. */
export function hang(): BridgeAnswer {
  return { [WRAPPED]: true, hang: true } as BridgeAnswer;
}

/** A successful fetch_url answer carrying a document. */
export function catalogAnswer(catalog: unknown): BridgeAnswer {
  return reply({ success: true, data: JSON.stringify(catalog), status: 200 });
}

export const DEFAULT_ANSWERS: Record<string, unknown> = {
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

function normalise(answers: Record<string, unknown>): Record<string, BridgeAnswer> {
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
  calls: BridgeCall[];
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
  calls(cmd?: string): Promise<BridgeCall[]> {
    return this.page.evaluate((c) => {
      const all = window.__korvelinTestBridge?.calls ?? [];
      return c ? all.filter((x) => x.cmd === c) : all;
    }, cmd);
  }

  /** Waits until a call of the command (matching the predicate, if given) has been made, and gives it. */
  async waitForCall(
    cmd: string,
    predicate: (call: BridgeCall) => boolean = () => true,
    timeoutMs = 5_000,
  ): Promise<BridgeCall> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const match = (await this.calls(cmd)).find(predicate);
      if (match) return match;
      if (Date.now() > deadline) throw new Error(`no call of ${cmd} within ${timeoutMs} ms`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  /** Replaces a command's answer from now on. */
  setAnswer(cmd: string, answer: unknown): Promise<void> {
    const [a] = Object.values(normalise({ [cmd]: answer }));
    return this.page.evaluate(([c, v]) => window.__korvelinTestBridge?.setAnswer(c as string, v), [cmd, a] as const);
  }

  /** Delivers a native event to the page's listeners; gives how many got it. */
  emit(event: string, payload: unknown): Promise<number> {
    return this.page.evaluate(([e, p]) => window.__korvelinTestBridge?.emit(e as string, p) ?? 0, [event, payload] as const);
  }

  listenerCount(event: string): Promise<number> {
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
