// The file a download saves to, named as the host names it, so that the page
// can keep two of its flows off one file.

import { shellPlatform, type ShellPlatform } from "../shell/bridge";

export const DOWNLOADS_DIR = "C:\\KORVELIN\\downloads";
export const FALLBACK_FILE_NAME = "setup.exe";
/** Said while a flow waits for a file that another flow is saving or installing from. */
export const WAITING_FOR_FILE = "Ждём, пока закончится другая загрузка этого файла";

/** The name download_product gives a link: its last non-empty "/" piece, unless that piece cannot be a file name. */
export function downloadFileNameOf(link: string): string {
  const pieces = link.split("/").filter((p) => p !== "");
  const last = pieces[pieces.length - 1];
  if (last === undefined || last.includes("\\") || last.includes(":")) return FALLBACK_FILE_NAME;
  return last;
}

/** The downloads folder of the host: the Windows constant outside the launcher, the host's own root inside. */
export function downloadsDirOf(platform: ShellPlatform = shellPlatform()): string {
  if (platform.installRoot === "C:\\KORVELIN" && platform.separator === "\\") return DOWNLOADS_DIR;
  const root = platform.installRoot.endsWith(platform.separator) ? platform.installRoot : platform.installRoot + platform.separator;
  return root + "downloads";
}

const windowsHost = (platform: ShellPlatform) => platform.separator === "\\";

/** The saved file: the named folder (the downloads folder when none) joined with the link's file name. */
export function downloadTargetOf(link: string, targetDir: string | null, platform: ShellPlatform = shellPlatform()): string {
  const dir = targetDir ? targetDir : downloadsDirOf(platform);
  const endsWithSeparator = dir.endsWith(platform.separator) || (windowsHost(platform) && dir.endsWith("/"));
  return (endsWithSeparator ? dir : dir + platform.separator) + downloadFileNameOf(link);
}

/** One text for every spelling of one file: Windows takes either slash and ignores case. */
export function fileKeyOf(path: string, platform: ShellPlatform = shellPlatform()): string {
  return windowsHost(platform) ? path.replaceAll("/", "\\").toLowerCase() : path;
}
