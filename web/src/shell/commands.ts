// Every call the page can make to the launcher, with its arguments and its answer, and every
// event it can hear: `invoke`, `listen` and the tests' stand-ins are typed from here, so a
// command that is renamed, or whose arguments or answer change, stops the build where it is used.
// Each answer is checked here against its type as it enters the page (ANSWER_CHECKS): a host
// that answers another shape fails that one call, and nothing of the wrong type travels further.
//
// An optional argument may also be null: the host reads null as absent.

/** The answer of the product commands and of send_feedback. */
export type CommandResult = {
  success: boolean;
  message: string;
};

/** The answer of fetch_url: `data` is the body as text, or the failure's text; `status` is 0 without a response. */
export type FetchResult = {
  success: boolean;
  data: string;
  status: number;
};

/** The payload of the "download-progress" event; `progress` is a percentage. */
export type DownloadProgress = {
  product_id: string;
  progress: number;
  downloaded: number;
  total: number;
};

type NoArgs = Record<string, never>;

interface Call<A, R> {
  args: A;
  answer: R;
}

/** The launcher's commands, served by its dispatcher. */
interface LauncherCommands {
  open_url: Call<{ url: string }, null>;
  close_window: Call<NoArgs, null>;
  minimize_window: Call<NoArgs, null>;
  toggle_maximize: Call<NoArgs, null>;
  download_product: Call<
    { productId: string; url: string; targetDir?: string | null; event?: "download" | "update" | null },
    CommandResult
  >;
  install_product: Call<
    { productId?: string | null; installerPath: string; args?: string[] | null; wait?: boolean | null },
    CommandResult
  >;
  launch_product: Call<{ productId?: string | null; installDir: string; executable?: string | null }, CommandResult>;
  install_portable: Call<{ archivePath: string; installDir: string }, CommandResult>;
  is_installed: Call<{ installDir: string }, boolean>;
  /** The file version of the product's executable, "" when there is none. */
  get_installed_version: Call<{ installDir: string; executable?: string | null }, string>;
  /** The full path of the executable found, "" when none is. */
  find_installed_exe: Call<{ exeName: string }, string>;
  /** The downloads folder's size in whole MiB. */
  downloads_dir_size: Call<NoArgs, number>;
  relocate_dir: Call<{ from: string; to: string }, CommandResult>;
  move_exe_to_dir: Call<{ exePath: string; targetDir: string }, CommandResult>;
  uninstall_product: Call<{ installDir: string; productName: string }, CommandResult>;
  remove_desktop_shortcuts: Call<{ productName: string; installDir?: string | null }, CommandResult>;
  track_click: Call<{ id: string; kind: "link" | "banner" }, null>;
  fetch_url: Call<{ url: string }, FetchResult>;
  /** The round trip in whole milliseconds; a failure rejects. Without `url` the catalog's address is asked. */
  ping_host: Call<{ url?: string | null }, number>;
  send_feedback: Call<
    {
      kind: "report" | "logs";
      version: string;
      message?: string | null;
      withDiagnostics?: boolean | null;
      name?: string | null;
      contact?: string | null;
      subject?: string | null;
    },
    CommandResult
  >;
}

type WindowSize = { width: number; height: number };

/** The shell's own operations granted to the page; nothing that resizes, moves or full-screens the window. */
interface ShellCommands {
  "plugin:app|version": Call<NoArgs, string>;
  "plugin:app|name": Call<NoArgs, string>;
  /** Gives back the handler id. */
  "plugin:event|listen": Call<{ event: EventName; handler: number }, number>;
  "plugin:event|unlisten": Call<{ event: EventName; eventId: number }, null>;
  "plugin:window|close": Call<NoArgs, null>;
  "plugin:window|minimize": Call<NoArgs, null>;
  "plugin:window|maximize": Call<NoArgs, null>;
  "plugin:window|unmaximize": Call<NoArgs, null>;
  "plugin:window|start_dragging": Call<NoArgs, null>;
  "plugin:window|is_maximized": Call<NoArgs, boolean>;
  "plugin:window|is_minimized": Call<NoArgs, boolean>;
  "plugin:window|is_fullscreen": Call<NoArgs, boolean>;
  "plugin:window|is_visible": Call<NoArgs, boolean>;
  "plugin:window|is_focused": Call<NoArgs, boolean>;
  "plugin:window|title": Call<NoArgs, string>;
  "plugin:window|inner_size": Call<NoArgs, WindowSize>;
  "plugin:window|outer_size": Call<NoArgs, WindowSize>;
  "plugin:window|scale_factor": Call<NoArgs, number>;
}

export interface Commands extends LauncherCommands, ShellCommands {}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]["args"];
export type AnswerOf<C extends CommandName> = Commands[C]["answer"];

/** The arguments after the command's name: none may be left out unless every one is optional. */
// `{}` is the one type every all-optional argument object accepts, which is the test here.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export type ArgsParam<C extends CommandName> = {} extends ArgsOf<C> ? [args?: ArgsOf<C>] : [args: ArgsOf<C>];

/** The events the host sends, by name, with their payloads. */
export interface Events {
  "download-progress": DownloadProgress;
}

export type EventName = keyof Events;
export type EventPayload<E extends EventName> = Events[E];

/** The text of a call whose answer has another shape than its command's. */
export const MALFORMED_ANSWER = "Неверный ответ лаунчера";

/** The failure of a call that was answered with a value of another shape than its command's. */
export class MalformedAnswer extends Error {
  constructor(readonly command: CommandName) {
    super(MALFORMED_ANSWER);
    this.name = "MalformedAnswer";
  }
}

/** Whether an answer has the shape of T. */
export type AnswerCheck<T> = (answer: unknown) => answer is T;

function isRecordValue(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// One check per answer type.
const isNothing: AnswerCheck<null> = (v): v is null => v === null;
const isBoolean: AnswerCheck<boolean> = (v): v is boolean => typeof v === "boolean";
const isString: AnswerCheck<string> = (v): v is string => typeof v === "string";
const isNumber: AnswerCheck<number> = (v): v is number => typeof v === "number" && Number.isFinite(v);
/** Milliseconds, MiB, ids: whole and not negative. */
const isWhole: AnswerCheck<number> = (v): v is number => Number.isSafeInteger(v) && (v as number) >= 0;

const isCommandResult: AnswerCheck<CommandResult> = (v): v is CommandResult =>
  isRecordValue(v) && typeof v.success === "boolean" && typeof v.message === "string";

const isFetchResult: AnswerCheck<FetchResult> = (v): v is FetchResult =>
  isRecordValue(v) && typeof v.success === "boolean" && typeof v.data === "string" && isWhole(v.status);

const isWindowSize: AnswerCheck<WindowSize> = (v): v is WindowSize =>
  isRecordValue(v) && isWhole(v.width) && isWhole(v.height);

/** The check of every command's answer; a command added above without one here does not build. */
export const ANSWER_CHECKS: { [C in CommandName]: AnswerCheck<AnswerOf<C>> } = {
  open_url: isNothing,
  close_window: isNothing,
  minimize_window: isNothing,
  toggle_maximize: isNothing,
  download_product: isCommandResult,
  install_product: isCommandResult,
  launch_product: isCommandResult,
  install_portable: isCommandResult,
  is_installed: isBoolean,
  get_installed_version: isString,
  find_installed_exe: isString,
  downloads_dir_size: isWhole,
  relocate_dir: isCommandResult,
  move_exe_to_dir: isCommandResult,
  uninstall_product: isCommandResult,
  remove_desktop_shortcuts: isCommandResult,
  track_click: isNothing,
  fetch_url: isFetchResult,
  ping_host: isWhole,
  send_feedback: isCommandResult,
  "plugin:app|version": isString,
  "plugin:app|name": isString,
  "plugin:event|listen": isWhole,
  "plugin:event|unlisten": isNothing,
  "plugin:window|close": isNothing,
  "plugin:window|minimize": isNothing,
  "plugin:window|maximize": isNothing,
  "plugin:window|unmaximize": isNothing,
  "plugin:window|start_dragging": isNothing,
  "plugin:window|is_maximized": isBoolean,
  "plugin:window|is_minimized": isBoolean,
  "plugin:window|is_fullscreen": isBoolean,
  "plugin:window|is_visible": isBoolean,
  "plugin:window|is_focused": isBoolean,
  "plugin:window|title": isString,
  "plugin:window|inner_size": isWindowSize,
  "plugin:window|outer_size": isWindowSize,
  "plugin:window|scale_factor": isNumber,
};

/** The answer as its command declares it; any other shape throws MalformedAnswer. An absent answer is nothing. */
export function checkedAnswer<C extends CommandName>(cmd: C, answer: unknown): AnswerOf<C> {
  const value = answer === undefined ? null : answer;
  const check: AnswerCheck<AnswerOf<C>> = ANSWER_CHECKS[cmd];
  if (!check(value)) throw new MalformedAnswer(cmd);
  return value;
}
