import { describe, expect, it } from "vitest";
import { installerNameOf, installerPathOf } from "../../src/update/installerPath";

const windows = { installRoot: "C:\\KORVELIN", separator: "\\" };
const linux = { installRoot: "/home/u/KORVELIN", separator: "/" };

describe("the launcher installer's path", () => {
  it.each([
    ["https://k.example/download/KorvelinSetup-1.0.8.exe", "KorvelinSetup-1.0.8.exe"],
    ["https://k.example/files/pkg/", "pkg"],
    ["https://k.example/get/app.exe?v=2", "app.exe?v=2"],
    ["https://k.example/a.exe#frag", "a.exe#frag"],
    ["https://k.example", "k.example"],
    ["https://k.example/", "k.example"],
    ["https://k.example:8443/", "setup.exe"],
    ["https://k.example/dir\\evil.exe", "setup.exe"],
    ["", "setup.exe"],
    ["///", "setup.exe"],
  ])("%j → %s", (link, name) => {
    expect(installerNameOf(link)).toBe(name);
    expect(installerPathOf(link, windows)).toBe(`C:\\KORVELIN\\downloads\\${name}`);
  });

  it("follows the host's own root inside the launcher", () => {
    expect(installerPathOf("http://127.0.0.1:8080/l/setup-2.exe", linux)).toBe("/home/u/KORVELIN/downloads/setup-2.exe");
    expect(installerPathOf("x", { installRoot: "/root/", separator: "/" })).toBe("/root/downloads/x");
  });
});
