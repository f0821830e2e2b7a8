// Where a product lives on disk, how catalog and file versions compare, and
// the check that fills the status store right after the catalog arrives.

import { useEffect } from "react";
import { invoke, shellPlatform, type ShellPlatform } from "../shell/bridge";
import type { CatalogEntry } from "../catalog/types";
import { flowRuns, flowsBegun } from "./flowState";
import { setStatus } from "./store";

/** The page's copy of the fixed root folder outside the launcher. */
export const INSTALL_ROOT = "C:\\KORVELIN";

const DRIVE_PREFIX = /^[A-Za-z]:/;

/** A folder of the catalog on this host, or why it is not used. */
export type CatalogPath = { ok: true; path: string } | { ok: false; message: string };

export function unsafeCatalogPathMessage(p: string): string {
  return `Путь в каталоге недопустим (в нём есть «.» или «..»): ${p}`;
}

/** "." and ".." would lead out of the folder the catalog means; such a path is not used at all. */
function holdsDotComponent(p: string): boolean {
  return p.split(/[\\/]/).some((part) => part === "." || part === "..");
}

/**
 * Where a folder that the catalog names lies on this host: a drive's folder as
 * it is on Windows, anything else under the root folder. On a host without
 * drives a drive's folders lie under the root too, never under the launcher's
 * working folder: D:\Apps\X becomes <root>/Apps/X.
 */
export function catalogPathOf(p: string, platform: ShellPlatform = shellPlatform()): CatalogPath {
  const drive = DRIVE_PREFIX.test(p);
  if (holdsDotComponent(drive ? p.slice(2) : p)) return { ok: false, message: unsafeCatalogPathMessage(p) };
  const sep = platform.separator;
  // Catalog folder names are written with backslashes; on a host with another
  // separator they become that host's separator.
  const native = (path: string) => (sep === "\\" ? path : path.split("\\").join(sep));
  if (drive) {
    if (sep === "\\") return { ok: true, path: p };
    const rest = p.slice(2).replace(/^[\\/]+/, "");
    return { ok: true, path: rest ? platform.installRoot + sep + native(rest) : platform.installRoot };
  }
  return { ok: true, path: platform.installRoot + sep + native(p) };
}

export function installDirOf(
  entry: Pick<CatalogEntry, "id" | "installPath">,
  platform: ShellPlatform = shellPlatform(),
): CatalogPath {
  return catalogPathOf(entry.installPath || entry.id, platform);
}

/** The installer's own folder, mapped as the install folder is; none when the catalog names none. */
export function installerDefaultDirOf(
  entry: Pick<CatalogEntry, "installerDefaultDir">,
  platform: ShellPlatform = shellPlatform(),
): CatalogPath | null {
  return entry.installerDefaultDir ? catalogPathOf(entry.installerDefaultDir, platform) : null;
}

function versionParts(v: string): number[] {
  const parts = String(v ?? "").split(/[.\-+_]/);
  const out: number[] = [];
  for (let i = 0; i < 4; i++) {
    const m = /^\s*(\d+)/.exec(parts[i] ?? "");
    out.push(m ? Number(m[1]) : 0);
  }
  return out;
}

/** True when version a is newer than version b (first four numeric parts). */
export function isNewer(a: string, b: string): boolean {
  const pa = versionParts(a);
  const pb = versionParts(b);
  for (let i = 0; i < 4; i++) {
    if (pa[i] > pb[i]) return true;
    if (pa[i] < pb[i]) return false;
  }
  return false;
}

/**
 * The check of one product for the store. An answer asked before the product's latest flow
 * began tells of the product as it was and is dropped; a running flow writes the store itself.
 */
export async function refreshStatus(entry: CatalogEntry): Promise<void> {
  try {
    const folder = installDirOf(entry);
    // A folder that is not used is not looked at either.
    if (!folder.ok || flowRuns(entry.id)) return;
    const dir = folder.path;
    const asked = flowsBegun(entry.id);
    const outdated = () => flowsBegun(entry.id) !== asked;
    const installed = await invoke("is_installed", { installDir: dir });
    if (outdated()) return;
    if (!installed) {
      setStatus(entry.id, entry.status);
      return;
    }
    let fileVersion = "";
    try {
      fileVersion =
        (await invoke("get_installed_version", {
          installDir: dir,
          executable: entry.executable ? entry.executable : null,
        })) || "";
    } catch {
      fileVersion = "";
    }
    if (outdated()) return;
    if (fileVersion !== "" && isNewer(entry.version, fileVersion)) {
      setStatus(entry.id, "update-available");
      return;
    }
    setStatus(entry.id, "installed");
  } catch {
    // No answer (e.g. a plain browser): the catalog status stays in force.
  }
}

export function precheckTargets(products: CatalogEntry[]): CatalogEntry[] {
  return products.filter((p) => p.category === "product" && p.status !== "in-dev");
}

/** Checks every installable product once per change of the list. */
export function usePrecheck(products: CatalogEntry[] | undefined): void {
  useEffect(() => {
    if (!products) return;
    for (const entry of precheckTargets(products)) void refreshStatus(entry);
  }, [products]);
}
