// The product card's flows against the native commands. They talk to the card
// only through CardView, which writes the product's page-wide flow state: a
// flow that outlives its card is rendered by the next card of its product.

import type { CatalogEntry } from "../catalog/types";
import { invoke, isInShell } from "../shell/bridge";
import { MALFORMED_ANSWER, MalformedAnswer, type AnswerOf, type ArgsParam, type CommandName, type CommandResult } from "../shell/commands";
import type { Sounds } from "../sounds/useSounds";
import { onDownloadProgress } from "../shell/downloadProgress";
import { downloadTargetOf, fileKeyOf } from "../status/downloadTarget";
import { flowSounds, holdFile, patchFlow } from "../status/flowState";
import { isNewer } from "../status/install";
import { getStatus, setStatus } from "../status/store";
import { downloadedFileOf, executableArg, exeNameOf, installKindOf, shortcutNameOf } from "./helpers";

export interface CardView {
  setStatus(status: string): void;
  setBusy(busy: boolean): void;
  setProgress(percent: number): void;
  setError(message: string | null): void;
  setWaiting(waiting: boolean): void;
  sounds: Pick<Sounds, "success" | "error">;
}

/** The view of a product's flow, whichever card shows it. */
export function flowView(id: string): CardView {
  return {
    setStatus: (status) => patchFlow(id, { status }),
    setBusy: (busy) => patchFlow(id, { busy }),
    setProgress: (progress) => patchFlow(id, { progress }),
    setError: (error) => patchFlow(id, { error }),
    setWaiting: (waiting) => patchFlow(id, { waiting }),
    sounds: flowSounds(id),
  };
}

export const LAUNCH_RETURN_MS = 900;

export const DOWNLOAD_UNAVAILABLE = "Команда загрузки недоступна";
export const INSTALL_UNAVAILABLE = "Команда установки недоступна";

type Attempt<T> = { ok: true; value: T } | { ok: false };

/** Separates a call that could not be made at all from the answer it gives. */
async function attempt<C extends CommandName>(cmd: C, ...args: ArgsParam<C>): Promise<Attempt<AnswerOf<C>>> {
  try {
    return { ok: true, value: await invoke(cmd, ...args) };
  } catch {
    return { ok: false };
  }
}

type ResultCommand = { [C in CommandName]: AnswerOf<C> extends CommandResult ? C : never }[CommandName];

/** A command that answers a `CommandResult`; an answer of another shape counts as a failure with its own text. */
async function attemptResult<C extends ResultCommand>(cmd: C, ...args: ArgsParam<C>): Promise<Attempt<CommandResult>> {
  try {
    return { ok: true, value: await invoke(cmd, ...args) };
  } catch (err) {
    if (err instanceof MalformedAnswer) return { ok: true, value: { success: false, message: MALFORMED_ANSWER } };
    return { ok: false };
  }
}

/**
 * Status check on showing; `current` tells whether this check is still the card's latest.
 * A folder that the catalog names unusably (none) is not looked at.
 */
export async function runCheck(product: CatalogEntry, installDir: string | null, view: CardView, current: () => boolean): Promise<void> {
  view.setStatus(getStatus(product.id) ?? product.status);
  view.setError(null);
  view.setProgress(0);
  if (installDir === null) return;
  const installed = await attempt("is_installed", { installDir });
  if (!current() || !installed.ok) return;
  if (!installed.value) {
    view.setStatus(product.status);
    setStatus(product.id, product.status);
    return;
  }
  const version = await attempt("get_installed_version", { installDir, executable: executableArg(product) });
  if (!current()) return;
  const fileVersion = version.ok && version.value ? version.value : "";
  if (fileVersion !== "" && isNewer(product.version, fileVersion)) {
    view.setStatus("update-available");
    setStatus(product.id, "update-available");
    return;
  }
  if (product.status === "available") {
    view.setStatus("installed");
    setStatus(product.id, "installed");
  }
}

function markInstalled(product: CatalogEntry, view: CardView, progress?: number): void {
  view.setStatus("installed");
  setStatus(product.id, "installed");
  view.setBusy(false);
  if (progress !== undefined) view.setProgress(progress);
  view.sounds.success();
}

function backToCatalog(product: CatalogEntry, view: CardView, message: string): void {
  view.setError(message);
  view.setStatus(product.status);
  view.setBusy(false);
  view.sounds.error();
}

/** The install folder and the installer's own folder, both mapped from the catalog. */
export interface InstallFolders {
  installDir: string;
  defaultDir: string | null;
}

/**
 * Download and installation. The saved file is this flow's from the download until the
 * installation from it has answered: a flow of another product that would save to the same
 * file waits for that, and so does this one for any flow that holds the file already.
 */
export async function runInstall(
  product: CatalogEntry,
  folders: InstallFolders,
  link: string,
  event: "download" | "update",
  view: CardView,
): Promise<void> {
  view.setProgress(0);
  // Only a portable program is saved straight into its folder.
  const targetDir = installKindOf(product, link) === "portable-exe" ? folders.installDir : null;
  const release = await holdFile(fileKeyOf(downloadTargetOf(link, targetDir)), () => view.setWaiting(true));
  view.setWaiting(false);
  try {
    await downloadAndInstall(product, folders, targetDir, link, event, view);
  } finally {
    release();
  }
}

async function downloadAndInstall(
  product: CatalogEntry,
  { installDir, defaultDir }: InstallFolders,
  targetDir: string | null,
  link: string,
  event: "download" | "update",
  view: CardView,
): Promise<void> {
  const kind = installKindOf(product, link);
  // The progress belongs to the flow, so it goes on while no card shows the product.
  const stopProgress = onDownloadProgress(product.id, view.setProgress);
  const download = await attemptResult("download_product", {
    productId: product.id,
    url: link,
    targetDir,
    event,
  }).finally(stopProgress);
  if (!download.ok) {
    // Only a page without the launcher around it counts an unreachable download as done;
    // inside the launcher a rejected call is a failure.
    if (isInShell()) backToCatalog(product, view, DOWNLOAD_UNAVAILABLE);
    else markInstalled(product, view);
    return;
  }
  if (!download.value.success) {
    backToCatalog(product, view, download.value.message);
    return;
  }
  const file = downloadedFileOf(download.value.message);
  if (file === "") {
    backToCatalog(product, view, "Не удалось определить путь скачанного файла");
    return;
  }
  if (kind === "portable-exe") {
    markInstalled(product, view, 100);
    return;
  }
  if (kind === "archive") {
    const unpack = await attemptResult("install_portable", { archivePath: file, installDir });
    if (!unpack.ok) backToCatalog(product, view, "Команда распаковки недоступна");
    else if (!unpack.value.success) backToCatalog(product, view, unpack.value.message);
    else markInstalled(product, view, 100);
    return;
  }

  const args = product.installerArgs;
  const wait = Array.isArray(args) && args.length > 0;
  const install = await attemptResult("install_product", {
    productId: product.id,
    installerPath: file,
    args: args ?? null,
    wait,
  });
  if (!install.ok && isInShell()) {
    backToCatalog(product, view, INSTALL_UNAVAILABLE);
    return;
  }
  if (install.ok) {
    if (!install.value.success) {
      backToCatalog(product, view, install.value.message);
      return;
    }
    if (wait) await placeProduct(product, installDir, defaultDir);
    try {
      await invoke("remove_desktop_shortcuts", { productName: shortcutNameOf(product), installDir });
    } catch {
      // The installer's shortcuts are a nuisance, not a failure of the install.
    }
  }
  markInstalled(product, view, 100);
}

/** After a waited installer: bring the product into its folder; the first failed call ends this quietly. */
async function placeProduct(product: CatalogEntry, installDir: string, defaultDir: string | null): Promise<void> {
  try {
    let placed = await invoke("is_installed", { installDir });
    if (!placed) {
      const exe = await invoke("find_installed_exe", { exeName: exeNameOf(product) });
      if (exe) {
        await invoke("move_exe_to_dir", { exePath: exe, targetDir: installDir });
        placed = true;
      }
    }
    if (!placed && defaultDir !== null) {
      await invoke("relocate_dir", { from: defaultDir, to: installDir });
    }
  } catch {
    // Placement is best effort; the installer itself succeeded.
  }
}

export async function runLaunch(
  product: CatalogEntry,
  installDir: string,
  statusBefore: string,
  view: CardView,
  delay: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
): Promise<void> {
  view.setProgress(0);
  view.setStatus("launching");
  const launch = await attemptResult("launch_product", {
    productId: product.id,
    installDir,
    executable: executableArg(product),
  });
  if (launch.ok && !launch.value.success) {
    view.setError(launch.value.message);
    view.setStatus(statusBefore);
    view.setBusy(false);
    view.sounds.error();
    return;
  }
  await delay(LAUNCH_RETURN_MS);
  view.setStatus(statusBefore);
  view.setBusy(false);
}

export function uninstallQuestion(name: string): string {
  return `Удалить «${name}» с компьютера?\nПапка установки и ярлыки будут удалены.`;
}

/** The caller has asked for confirmation already and turned busy on. */
export async function runUninstall(product: CatalogEntry, installDir: string, view: CardView): Promise<void> {
  const result = await attemptResult("uninstall_product", { installDir, productName: shortcutNameOf(product) });
  if (!result.ok) {
    view.setError("Команда удаления недоступна");
    view.sounds.error();
  } else if (!result.value.success) {
    view.setError(result.value.message);
    view.sounds.error();
  } else {
    view.setStatus("available");
    setStatus(product.id, "available");
    view.setProgress(0);
    view.sounds.success();
  }
  view.setBusy(false);
}
