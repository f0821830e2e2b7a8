import { shellPlatform, type ShellPlatform } from "../shell/bridge";

export const DOWNLOADS_DIR = "C:\\KORVELIN\\downloads";
export const FALLBACK_INSTALLER_NAME = "setup.exe";

/** The name download_product gives a link: its last non-empty "/" piece, unless that piece cannot be a file name. */
export function installerNameOf(link: string): string {
  const pieces = link.split("/").filter((p) => p !== "");
  const last = pieces[pieces.length - 1];
  if (last === undefined || last.includes("\\") || last.includes(":")) return FALLBACK_INSTALLER_NAME;
  return last;
}

/** The downloads folder of the host: the Windows constant outside the launcher, the host's own root inside. */
export function downloadsDirOf(platform: ShellPlatform = shellPlatform()): string {
  if (platform.installRoot === "C:\\KORVELIN" && platform.separator === "\\") return DOWNLOADS_DIR;
  const root = platform.installRoot.endsWith(platform.separator) ? platform.installRoot : platform.installRoot + platform.separator;
  return root + "downloads";
}

export function installerPathOf(link: string, platform: ShellPlatform = shellPlatform()): string {
  return downloadsDirOf(platform) + platform.separator + installerNameOf(link);
}
