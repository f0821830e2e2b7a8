// The shell's script API as the page sees it: one small module over the
// object that the native host injects before any page script runs.

import { checkedAnswer, type AnswerOf, type ArgsParam, type CommandName, type EventName, type EventPayload } from "./commands";

export interface ShellPlatform {
  /** Root folder of all products, e.g. "C:\\KORVELIN" or "/home/user/KORVELIN". */
  installRoot: string;
  /** Native path separator of the host. */
  separator: string;
}

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

/** The object injected by the host as `window.korvelinShell` (frozen); calls go through `invoke` below. */
export interface ShellBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Registers a callback for events and gives the handler id used by "plugin:event|listen". */
  registerCallback(cb: (event: ShellEvent<unknown>) => void): number;
  unregisterCallback(id: number): void;
  platform: ShellPlatform;
}

declare global {
  interface Window {
    korvelinShell?: ShellBridge;
  }
}

/** The bridge test: true only inside the launcher's window. */
export function isInShell(): boolean {
  return typeof window !== "undefined" && window.korvelinShell !== undefined;
}

// The one place where answers enter the page: each is checked against its command's type, and
// one of another shape rejects this call alone.
async function send<C extends CommandName>(shell: ShellBridge, cmd: C, ...[args]: ArgsParam<C>): Promise<AnswerOf<C>> {
  return checkedAnswer(cmd, await shell.invoke(cmd, args ?? {}));
}

/** The text of a failed call: the host rejects with an Error or with its own text. */
export function failureText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export function invoke<C extends CommandName>(cmd: C, ...args: ArgsParam<C>): Promise<AnswerOf<C>> {
  const shell = typeof window !== "undefined" ? window.korvelinShell : undefined;
  if (!shell) return Promise.reject(new Error("Оболочка лаунчера недоступна"));
  return send(shell, cmd, ...args);
}

export type UnlistenFn = () => void;

/** Subscribes to a native event; resolves with the function that ends the subscription. */
export async function listen<E extends EventName>(
  event: E,
  handler: (event: ShellEvent<EventPayload<E>>) => void,
): Promise<UnlistenFn> {
  const shell = window.korvelinShell;
  if (!shell) throw new Error("Оболочка лаунчера недоступна");
  const id = shell.registerCallback(handler as (event: ShellEvent<unknown>) => void);
  try {
    await send(shell, "plugin:event|listen", { event, handler: id });
  } catch (err) {
    shell.unregisterCallback(id);
    throw err;
  }
  return () => {
    shell.unregisterCallback(id);
    send(shell, "plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  };
}

export function startDragging(): Promise<null> {
  return invoke("plugin:window|start_dragging");
}

/** The application-version query; its module is a separate chunk loaded on first use. */
export async function getVersion(): Promise<string> {
  const app = await import("./app");
  return app.getVersion();
}

/** Platform values of the host, or the Windows constants outside the launcher. */
export function shellPlatform(): ShellPlatform {
  const shell = typeof window !== "undefined" ? window.korvelinShell : undefined;
  return shell?.platform ?? { installRoot: "C:\\KORVELIN", separator: "\\" };
}
