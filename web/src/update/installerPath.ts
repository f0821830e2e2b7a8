import { shellPlatform, type ShellPlatform } from "../shell/bridge";
import { downloadTargetOf } from "../status/downloadTarget";

export { downloadFileNameOf as installerNameOf } from "../status/downloadTarget";

/** The launcher's installer is saved into the downloads folder. */
export function installerPathOf(link: string, platform: ShellPlatform = shellPlatform()): string {
  return downloadTargetOf(link, null, platform);
}
