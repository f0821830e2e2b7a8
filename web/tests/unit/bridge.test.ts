// Answers as they enter the page: each is checked against its command's type.
import { afterEach, describe, expect, it } from "vitest";
import { getVersion, invoke } from "../../src/shell/bridge";
import { MALFORMED_ANSWER, MalformedAnswer, type CommandName } from "../../src/shell/commands";

function shellAnswering(answer: unknown) {
  window.korvelinShell = {
    invoke: () => Promise.resolve(answer),
    registerCallback: () => 1,
    unregisterCallback: () => {},
    platform: { installRoot: "C:\\KORVELIN", separator: "\\" },
  };
}

const call = (cmd: CommandName) => (invoke as (cmd: CommandName, args?: Record<string, unknown>) => Promise<unknown>)(cmd, {});

afterEach(() => {
  delete window.korvelinShell;
});

describe("an answer of the wrong shape fails its call", () => {
  it.each<[CommandName, unknown]>([
    ["plugin:app|version", { major: 1 }],
    ["plugin:app|version", null],
    ["is_installed", "false"],
    ["is_installed", 0],
    ["ping_host", { ms: 5 }],
    ["ping_host", "25"],
    ["ping_host", -1],
    ["ping_host", Number.NaN],
    ["downloads_dir_size", null],
    ["downloads_dir_size", 1.5],
    ["get_installed_version", 2],
    ["find_installed_exe", null],
    ["download_product", { success: true }],
    ["send_feedback", { success: "true", message: "" }],
    ["fetch_url", { success: true, data: { products: [] }, status: 200 }],
    ["fetch_url", "{}"],
    ["plugin:event|listen", "1"],
    ["plugin:window|inner_size", { width: "800", height: 600 }],
    ["open_url", "opened"],
  ])("%s answering %j", async (cmd, wrong) => {
    shellAnswering(wrong);
    const failure = await call(cmd).then(
      () => null,
      (err: unknown) => err,
    );
    expect(failure).toBeInstanceOf(MalformedAnswer);
    expect((failure as Error).message).toBe(MALFORMED_ANSWER);
  });
});

describe("an answer of the command's shape is passed on as it is", () => {
  it.each<[CommandName, unknown, unknown]>([
    ["plugin:app|version", "1.0.7", "1.0.7"],
    ["is_installed", false, false],
    ["ping_host", 0, 0],
    ["downloads_dir_size", 12, 12],
    ["get_installed_version", "", ""],
    ["download_product", { success: false, message: "нет места" }, { success: false, message: "нет места" }],
    ["fetch_url", { success: false, data: "", status: 0 }, { success: false, data: "", status: 0 }],
    ["plugin:window|scale_factor", 1.25, 1.25],
    // an answer of nothing may come as undefined as well
    ["open_url", null, null],
    ["track_click", undefined, null],
  ])("%s answering %j", async (cmd, answer, expected) => {
    shellAnswering(answer);
    expect(await call(cmd)).toEqual(expected);
  });

  it("the version query rejects, so its callers keep their fallback", async () => {
    shellAnswering({ version: "1.0.7" });
    await expect(getVersion()).rejects.toThrow(MALFORMED_ANSWER);
  });
});
