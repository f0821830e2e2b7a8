import { describe, expect, it } from "vitest";
import { badgeLabel, buttonLabel, downloadedFileOf, exeNameOf, installKindOf, shortcutNameOf } from "../../src/product/helpers";

describe("product card helpers", () => {
  it.each([
    [true, "https://k.example/App.EXE", "portable-exe"],
    [false, "https://k.example/app.exe", "installer"],
    [false, "https://k.example/pack.ZIP", "archive"],
    [true, "https://k.example/pack.zip", "archive"],
    [undefined, "https://k.example/setup.msi", "installer"],
  ] as const)("portable=%s %s → %s", (portable, link, kind) => {
    expect(installKindOf({ portable }, link)).toBe(kind);
  });

  it.each([
    ["Скачан: C:\\KORVELIN\\downloads\\a.exe", "C:\\KORVELIN\\downloads\\a.exe"],
    ["Скачан:   /home/u/KORVELIN/x.zip  ", "/home/u/KORVELIN/x.zip"],
    ["Скачан:", ""],
    ["Скачан:   ", ""],
    ["Скачан: /d/Скачан:b", "/d/Скачан:b"],
  ])("downloaded file of %j", (message, file) => {
    expect(downloadedFileOf(message)).toBe(file);
  });

  it("names the executable and the shortcut by the catalog's fallbacks", () => {
    expect(exeNameOf({ shortcutName: "Nexus", executable: "nx.exe", name: "Nexus Guard" })).toBe("Nexus");
    expect(exeNameOf({ shortcutName: "", executable: "nx.exe", name: "Nexus Guard" })).toBe("nx.exe");
    expect(exeNameOf({ name: "Nexus Guard" })).toBe("nexus guard");
    expect(shortcutNameOf({ shortcutName: "", name: "Nexus Guard" })).toBe("Nexus Guard");
  });

  it.each([
    ["available", false, "НЕ УСТАНОВЛЕНА", "СКАЧАТЬ"],
    ["update-available", false, "ЕСТЬ ОБНОВЛЕНИЕ", "ОБНОВИТЬ"],
    ["installed", false, "АКТИВИРОВАНА", "ЗАПУСТИТЬ"],
    ["in-dev", false, "В РАЗРАБОТКЕ", "СКОРО"],
    ["launching", true, "ЗАПУСК...", "ЗАПУСК..."],
    ["updating", true, "УСТАНОВКА...", "ЗАГРУЗКА..."],
    ["beta", false, "beta", "..."],
    ["constructor", false, "constructor", "..."],
  ])("status %s (busy %s): badge %s, button %s", (status, busy, badge, button) => {
    expect(badgeLabel(status)).toBe(badge);
    expect(buttonLabel(status, busy)).toBe(button);
  });
});
