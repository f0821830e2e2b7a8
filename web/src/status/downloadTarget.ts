// The file a download saves to, named as the host names it, so that the page
// can keep two of its flows off one file.

import { shellPlatform, type ShellPlatform } from "../shell/bridge";

export const DOWNLOADS_DIR = "C:\\KORVELIN\\downloads";
export const FALLBACK_FILE_NAME = "setup.exe";
/** Said while a flow waits for a file that another flow is saving or installing from. */
export const WAITING_FOR_FILE = "Ждём, пока закончится другая загрузка этого файла";

/** The link up to its first "?" or "#": a query or a fragment names no file. */
export function linkPathOf(link: string): string {
  const cut = link.search(/[?#]/);
  return cut === -1 ? link : link.slice(0, cut);
}

/**
 * The name download_product gives a link: the link up to its first "?" or "#" (a query or a
 * fragment names no file), then its last non-empty "/" piece, unless that piece cannot be a
 * file name.
 */
export function downloadFileNameOf(link: string): string {
  const pieces = linkPathOf(link).split("/").filter((p) => p !== "");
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

/** A lone surrogate as U+FFFD, as the host reads a name that is not valid UTF-8. */
function wellFormed(name: string): string {
  const own = (name as { toWellFormed?: () => string }).toWellFormed;
  return own ? own.call(name) : name.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD");
}

/**
 * One key for every spelling that a folder may take for one file name (one path piece), on
 * every host: some Linux folders fold case or normalise as every Windows folder folds case, and
 * Windows drops trailing dots and blanks. The host keys names by the same rule.
 */
export function fileNameKeyOf(name: string): string {
  const normal = wellFormed(name).normalize("NFC");
  let end = normal.length;
  while (end > 0 && (normal[end - 1] === "." || normal[end - 1] === " ")) end--;
  const trimmed = normal.slice(0, end);
  let key = "";
  // Each code point's simple upper case, without locale or context; one that is not a single
  // code point ("ß" gives "SS") leaves the character as it is.
  for (const ch of trimmed === "" ? normal : trimmed) {
    const u = ch.toUpperCase();
    key += [...u].length === 1 ? u : ch;
  }
  return key;
}

/** One text for every spelling of one file: each piece keyed; on Windows either slash parts pieces. */
export function fileKeyOf(path: string, platform: ShellPlatform = shellPlatform()): string {
  const pieces = windowsHost(platform) ? path.split(/[\\/]/) : path.split("/");
  return pieces.map(fileNameKeyOf).join("/");
}
