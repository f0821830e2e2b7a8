import { describe, expect, it, vi } from "vitest";
import {
  catalogPathOf,
  installDirOf,
  installerDefaultDirOf,
  isNewer,
  precheckTargets,
  refreshStatus,
  unsafeCatalogPathMessage,
} from "../../src/status/install";
import { answering, type StandInAnswers } from "./shellStandIn";
import { getSnapshot, getStatus, setStatus, subscribe } from "../../src/status/store";
import { downloadFileNameOf, downloadTargetOf, fileKeyOf, fileNameKeyOf } from "../../src/status/downloadTarget";
import { FILE_NAME_KEYS } from "./sharedTables";
import { beginFlow, holdFile, patchFlow } from "../../src/status/flowState";
import { entry } from "./catalogEntry";

describe("isNewer", () => {
  it.each([
    ["2.1", "2.1.0.0", false],
    ["2.1.0.1", "2.1", true],
    ["1.10", "1.9", true],
    ["1.9", "1.10", false],
    ["1.2.3.4.9", "1.2.3.4.1", false],
    ["1.0-beta", "1.0", false],
    ["2.0_1", "2.0.0", true],
    ["3rc", "2.9", true],
    ["1+2", "1.1", true],
    [" 4", "3", true],
    ["x.1", "0.1", false],
    ["", "0.0.0.1", false],
    ["1.0.7", "1.0.7", false],
  ])("%j against %j is %s", (a, b, expected) => {
    expect(isNewer(a, b)).toBe(expected);
  });
});

describe("installDirOf", () => {
  const windows = { installRoot: "C:\\KORVELIN", separator: "\\" };
  const linux = { installRoot: "/home/u/KORVELIN", separator: "/" };
  it.each([
    [{ id: "abc", installPath: "D:\\Tools" }, "D:\\Tools"],
    [{ id: "abc", installPath: "d:" }, "d:"],
    [{ id: "abc", installPath: "C:foo" }, "C:foo"],
    [{ id: "abc", installPath: "Tools" }, "C:\\KORVELIN\\Tools"],
    [{ id: "abc", installPath: "Games\\X" }, "C:\\KORVELIN\\Games\\X"],
    [{ id: "abc", installPath: "\\X" }, "C:\\KORVELIN\\\\X"],
    [{ id: "abc" }, "C:\\KORVELIN\\abc"],
    [{ id: "abc", installPath: "" }, "C:\\KORVELIN\\abc"],
  ])("on Windows %j gives %s", (entry, expected) => {
    expect(installDirOf(entry, windows)).toEqual({ ok: true, path: expected });
  });

  it.each([
    [{ id: "abc" }, "/home/u/KORVELIN/abc"],
    [{ id: "abc", installPath: "Games\\X" }, "/home/u/KORVELIN/Games/X"],
    // A drive of the catalog lands under the host's root, never in the working folder.
    [{ id: "abc", installPath: "D:\\Apps\\X" }, "/home/u/KORVELIN/Apps/X"],
    [{ id: "abc", installPath: "d:/Apps/X\\" }, "/home/u/KORVELIN/Apps/X/"],
    [{ id: "abc", installPath: "C:foo" }, "/home/u/KORVELIN/foo"],
    [{ id: "abc", installPath: "D:\\" }, "/home/u/KORVELIN"],
    [{ id: "abc", installPath: "d:" }, "/home/u/KORVELIN"],
  ])("on a host with its own root %j gives %s", (entry, expected) => {
    expect(installDirOf(entry, linux)).toEqual({ ok: true, path: expected });
  });

  it("without the bridge falls back to the Windows root", () => {
    expect(installDirOf({ id: "abc" })).toEqual({ ok: true, path: "C:\\KORVELIN\\abc" });
  });
});

describe("a folder named by the catalog", () => {
  const windows = { installRoot: "C:\\KORVELIN", separator: "\\" };
  const linux = { installRoot: "/home/u/KORVELIN", separator: "/" };
  // [catalog path, on Windows, on a host with its own root]; null: the path is not used.
  it.each([
    ["..\\x", null, null],
    ["D:\\..\\x", null, null],
    ["D:\\..\\..\\.ssh", null, null],
    ["a\\..\\..\\x", null, null],
    [".\\x", null, null],
    ["x\\.", null, null],
    ["a/../x", null, null],
    ["C:..", null, null],
    ["..", null, null],
    ["D:\\Apps\\X", "D:\\Apps\\X", "/home/u/KORVELIN/Apps/X"],
    ["\\x", "C:\\KORVELIN\\\\x", "/home/u/KORVELIN//x"],
    ["/etc/x", "C:\\KORVELIN\\/etc/x", "/home/u/KORVELIN//etc/x"],
    ["a..b\\...\\.x", "C:\\KORVELIN\\a..b\\...\\.x", "/home/u/KORVELIN/a..b/.../.x"],
  ])("%j", (p, onWindows, onLinux) => {
    for (const [platform, expected] of [[windows, onWindows], [linux, onLinux]] as const) {
      const result = catalogPathOf(p, platform);
      expect(result).toEqual(expected === null ? { ok: false, message: unsafeCatalogPathMessage(p) } : { ok: true, path: expected });
      expect(installDirOf({ id: "abc", installPath: p }, platform)).toEqual(result);
      // The installer's own folder is mapped exactly as the install folder is.
      expect(installerDefaultDirOf({ installerDefaultDir: p }, platform)).toEqual(result);
    }
  });

  it("an entry without the installer's own folder has none; the refusal names the path in Russian", () => {
    expect(installerDefaultDirOf({}, linux)).toBeNull();
    expect(installerDefaultDirOf({ installerDefaultDir: "" }, linux)).toBeNull();
    expect(unsafeCatalogPathMessage("..\\x")).toBe("Путь в каталоге недопустим (в нём есть «.» или «..»): ..\\x");
  });
});

describe("StatusStore", () => {
  it("an unchanged status keeps the map and calls nobody; a change replaces the map and calls each listener once, in order", () => {
    const order: string[] = [];
    const offA = subscribe(() => order.push("a"));
    const offB = subscribe(() => order.push("b"));
    setStatus("s1", "installed");
    expect(order).toEqual(["a", "b"]);
    const before = getSnapshot();

    setStatus("s1", "installed");
    expect(getSnapshot()).toBe(before);
    expect(order).toEqual(["a", "b"]);

    setStatus("s1", "update-available");
    expect(getSnapshot()).not.toBe(before);
    expect(before.get("s1")).toBe("installed");
    expect(getStatus("s1")).toBe("update-available");
    expect(order).toEqual(["a", "b", "a", "b"]);

    offA();
    setStatus("s1", "available");
    expect(order).toEqual(["a", "b", "a", "b", "b"]);
    offB();
  });
});


function withBridge(answers: StandInAnswers) {
  const calls: [string, Record<string, unknown>][] = [];
  const answer = answering(answers);
  const invoke = (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    return answer(cmd, args);
  };
  Object.defineProperty(window, "korvelinShell", {
    configurable: true,
    value: { invoke, registerCallback: () => 1, unregisterCallback: () => {}, platform: { installRoot: "C:\\KORVELIN", separator: "\\" } },
  });
  return calls;
}

describe("refreshStatus", () => {
  it.each([
    ["an older file version", true, "1.9.0.0", "update-available"],
    ["an equal file version", true, "2.0.0.0", "installed"],
    ["a newer file version", true, "2.1.0.0", "installed"],
    ["no version information", true, "", "installed"],
    ["nothing installed", false, "", "available"],
  ])("%s", async (_name, installed, version, expected) => {
    const id = `r-${_name}`;
    const calls = withBridge({ is_installed: () => installed, get_installed_version: () => version });
    await refreshStatus(entry({ id, installPath: "Prod", executable: "prod.exe" }));
    expect(getStatus(id)).toBe(expected);
    expect(calls[0]).toEqual(["is_installed", { installDir: "C:\\KORVELIN\\Prod" }]);
    if (installed) expect(calls[1]).toEqual(["get_installed_version", { installDir: "C:\\KORVELIN\\Prod", executable: "prod.exe" }]);
  });

  it("a failed version query counts as installed; an empty executable is sent as null", async () => {
    const calls = withBridge({
      is_installed: () => true,
      get_installed_version: () => {
        throw new Error("boom");
      },
    });
    await refreshStatus(entry({ id: "r-fail-version", executable: "" }));
    expect(getStatus("r-fail-version")).toBe("installed");
    expect(calls[1][1]).toEqual({ installDir: "C:\\KORVELIN\\r-fail-version", executable: null });
  });

  it("a folder that the catalog names with \"..\" is not looked at", async () => {
    const calls = withBridge({ is_installed: () => true, get_installed_version: () => "" });
    await refreshStatus(entry({ id: "r-dots", installPath: "..\\.ssh" }));
    expect(calls).toEqual([]);
    expect(getStatus("r-dots")).toBeUndefined();
  });

  it("a failed presence query stores nothing", async () => {
    withBridge({});
    await expect(refreshStatus(entry({ id: "r-none" }))).resolves.toBeUndefined();
    expect(getStatus("r-none")).toBeUndefined();
  });

  // The check is asked, a flow of the product begins, then the check's answer says "not installed".
  it.each([
    ["the presence query", "is_installed"],
    ["the version query", "get_installed_version"],
  ])("an answer to %s asked before the product's flow began is dropped", async (_name, held) => {
    const id = `r-late-${held}`;
    let answer: () => void = () => {};
    const late = <T>(value: T) => () => new Promise<T>((done) => (answer = () => done(value)));
    const calls = withBridge({
      is_installed: held === "is_installed" ? late(false) : () => true,
      get_installed_version: held === "get_installed_version" ? late("1.0.0.0") : () => "",
    });
    const check = refreshStatus(entry({ id, version: "2.0.0" }));
    await vi.waitFor(() => expect(calls.map(([cmd]) => cmd)).toContain(held));
    expect(beginFlow(id, { status: "updating" })).toBe(true);
    setStatus(id, "installed");
    patchFlow(id, { busy: false });
    answer();
    await check;
    expect(getStatus(id)).toBe("installed");
  });

  it("checks only available products", () => {
    const list = [
      entry({ id: "a" }),
      entry({ id: "b", status: "in-dev" }),
      entry({ id: "c", category: "service" }),
      entry({ id: "d", category: "solution" }),
    ];
    expect(precheckTargets(list).map((e) => e.id)).toEqual(["a"]);
  });
});

describe("the file a download saves to", () => {
  const windows = { installRoot: "C:\\KORVELIN", separator: "\\" };
  const linux = { installRoot: "/home/u/KORVELIN", separator: "/" };
  // [link, folder named by the page, host, saved file]
  it.each([
    ["https://k.example/nexus/setup.exe", null, windows, "C:\\KORVELIN\\downloads\\setup.exe"],
    ["https://k.example/files/pkg/", null, linux, "/home/u/KORVELIN/downloads/pkg"],
    ["https://k.example/App.exe", "D:\\Apps\\X", windows, "D:\\Apps\\X\\App.exe"],
    ["https://k.example/App.exe", "D:\\Apps\\X\\", windows, "D:\\Apps\\X\\App.exe"],
    ["https://k.example/App.exe", "D:/Apps/X/", windows, "D:/Apps/X/App.exe"],
    ["https://k.example/App.exe", "/home/u/KORVELIN/x/", linux, "/home/u/KORVELIN/x/App.exe"],
    ["https://k.example:8443/", "", linux, "/home/u/KORVELIN/downloads/setup.exe"],
  ] as const)("%s into %j", (link, dir, platform, file) => {
    expect(downloadTargetOf(link, dir, platform)).toBe(file);
  });

  it.each([
    ["https://k.example/a/QuerySetup.exe?token=abc", "QuerySetup.exe"],
    ["https://k.example/a/b.zip#frag", "b.zip"],
    ["https://k.example/dl?file=x/y.exe", "dl"],
    ["https://k.example/a/#/b.exe", "a"],
    ["https://k.example/?x", "k.example"],
    ["https://k.example/a:b?c", "setup.exe"],
  ])("%s saves as %s", (link, name) => {
    expect(downloadFileNameOf(link)).toBe(name);
  });
});

describe("a file's key", () => {
  it.each(FILE_NAME_KEYS)("$names: one key $same", ({ names, same }) => {
    const keys = new Set(names.map(fileNameKeyOf));
    expect(keys.size).toBe(same ? 1 : names.length);
  });

  it("keeps a lone surrogate apart from its pair and marks it as the host does", () => {
    expect(fileNameKeyOf("a\uD83D.exe")).toBe("A\uFFFD.EXE");
    expect(fileNameKeyOf("a\uDE00.exe")).toBe(fileNameKeyOf("a\uD83D.exe"));
    expect(fileNameKeyOf("a😀.exe")).toBe("A😀.EXE");
  });

  const windows = { installRoot: "C:\\KORVELIN", separator: "\\" };
  const linux = { installRoot: "/home/u/KORVELIN", separator: "/" };
  it.each([
    // two downloads into one file on Windows: either slash, any case, trailing dots and blanks
    ["https://k.example/nexus/Setup.EXE", null, "https://k.example/orbit/setup.exe", "c:/korvelin/DOWNLOADS", windows, true],
    ["https://k.example/a/setup.exe.", null, "https://k.example/b/setup.exe", null, windows, true],
    ["https://k.example/a/setup.exe%20", null, "https://k.example/b/setup.exe", null, windows, false],
    ["https://k.example/a/SETUPΣ.exe", null, "https://k.example/b/setupς.exe?v=2", null, windows, true],
    ["https://k.example/a/x.exe", "D:\\Apps\\X.", "https://k.example/b/x.exe", "d:\\apps\\x", windows, true],
    // a Linux folder may fold case too: kept apart as one file as well
    ["https://k.example/nexus/Setup.EXE", null, "https://k.example/orbit/setup.exe", null, linux, true],
    // on Linux a backslash is part of a name
    ["https://k.example/x.exe", "/home/u/a\\b", "https://k.example/x.exe", "/home/u/a/b", linux, false],
    ["https://k.example/a.exe", null, "https://k.example/b.exe", null, windows, false],
  ] as const)("%s into %j and %s into %j: one file %#", (linkA, dirA, linkB, dirB, platform, same) => {
    const a = fileKeyOf(downloadTargetOf(linkA, dirA, platform), platform);
    const b = fileKeyOf(downloadTargetOf(linkB, dirB, platform), platform);
    expect(a === b).toBe(same);
  });
});

describe("a file held by a flow", () => {
  it("goes to the flows that wait for it in turn, each once the one before has given it back", async () => {
    const order: string[] = [];
    const take = (name: string) =>
      holdFile("k:\\one.exe", () => order.push(`${name} waits`)).then((release) => {
        order.push(`${name} holds`);
        return release;
      });
    const releaseA = await take("a");
    const b = take("b");
    const c = take("c");
    const other = await holdFile("k:\\other.exe");
    await Promise.resolve();
    expect(order).toEqual(["a holds", "b waits", "c waits"]);
    releaseA();
    releaseA();
    const releaseB = await b;
    await Promise.resolve();
    expect(order).toEqual(["a holds", "b waits", "c waits", "b holds"]);
    releaseB();
    (await c)();
    other();
    // Free again: taken at once.
    (await take("d"))();
    expect(order.at(-1)).toBe("d holds");
  });
});
