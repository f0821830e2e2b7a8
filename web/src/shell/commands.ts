// Every call the page can make to the launcher, with its arguments and its answer, and every
// event it can hear: `invoke`, `listen` and the tests' stand-ins are typed from here, so a
// command that is renamed, or whose arguments or answer change, stops the build where it is used.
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
