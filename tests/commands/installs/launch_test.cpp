// launch_product on real folders: which program it starts, its refusals and its log lines.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/folders/queries.h"
#include "commands/installs/launch.h"
#include "commands/installs/uninstall.h"
#include "platform/paths.h"
#include "support/fs_temp.h"
#include "support/locale.h"
#include "support/product_folders.h"

using namespace korvelin;
using korvelin::test::Products;

// Setup and uninstaller programs, each leaving a "wrong" marker if run, sit beside Editor.exe. An
// empty executable string makes launch_product search the folder itself, as the "авто-поиск" log
// line shows. The empty "bin" folder offers no candidate.
TEST_F(Products, LaunchPicksTheBestRankedExe) {
    const std::string p = dir / "p";
    for (const char* n : {"setup.exe", "uninstall.exe", "uninst.exe"}) program(p + "/" + n, dir / "wrong");
    program(p + "/Editor.exe", dir / "editor-ran");
    test::make_dirs(p + "/bin");
    auto r = commands::launch_product(ctx, std::string("prod"), p, std::string(""));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Запущено: " + p + "/Editor.exe");
    // The marker proves Editor.exe really ran, not just that launch_product reported it.
    EXPECT_TRUE(appears(dir / "editor-ran"));
    EXPECT_NE(log_text().find("INFO Запуск (авто-поиск): " + p + "/Editor.exe (product=prod)"), std::string::npos);
}

// Four refusals in turn, each checked by its message here and by its log line at the end.
TEST_F(Products, LaunchFailures) {
    auto r = commands::launch_product(ctx, std::nullopt, dir / "none", std::nullopt);
    EXPECT_EQ(r.message, "Папка продукта не найдена: " + dir / "none");
    // A program only inside "bin" and a name that merely contains ".exe" are not candidates, so
    // the search finds nothing.
    test::write_file(dir / "p/bin/tool.exe", "x", 0755);
    test::write_file(dir / "p/other.exe.bak", "x");
    r = commands::launch_product(ctx, std::nullopt, dir / "p", std::nullopt);
    EXPECT_EQ(r.message, "Не найден .exe в папке: " + dir / "p");
    test::write_file(dir / "p/app2.exe", "x", 0755);
    // A named executable that is missing is reported under its joined path, with no fall-back to
    // searching, even though app2.exe is there.
    r = commands::launch_product(ctx, std::nullopt, dir / "p", std::string("bin/app.exe"));
    EXPECT_EQ(r.message, "Исполняемый файл не найден: " + dir / "p/bin/app.exe");
    test::write_file(dir / "p/doc.exe", "plain text, not runnable");
    // The trailing slash on "p/" still gives "p/doc.exe" in the log. A file that cannot run fails
    // with the ShellExecute-code prefix on every platform.
    r = commands::launch_product(ctx, std::string("x"), dir / "p/", std::string("doc.exe"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message.rfind("Ошибка запуска (ShellExecute код ", 0), 0u) << r.message;
    const auto log = log_text();
    EXPECT_NE(log.find("ERROR Запуск: папка продукта не найдена: " + dir / "none"), std::string::npos);
    EXPECT_NE(log.find("ERROR Запуск: не найден .exe в папке: " + dir / "p"), std::string::npos);
    EXPECT_NE(log.find("ERROR Запуск: exe не найден: " + dir / "p/bin/app.exe"), std::string::npos);
    EXPECT_NE(log.find("INFO Запуск: " + dir / "p/doc.exe (product=x)"), std::string::npos);
    // The final failure is logged with exactly the message returned to the caller.
    EXPECT_NE(log.find("ERROR Запуск не удался: " + r.message), std::string::npos);
}

// The catalog's executable is a path inside the product's folder: one that leads elsewhere is
// neither started nor read, and answers as a missing one does.
TEST_F(Products, AnExecutableOutsideTheProductIsNotThere) {
    const std::string p = dir / "p";
    program(p + "/Editor.exe", dir / "editor-ran");
    const std::string outside = program(dir / "outside/app.exe", dir / "outside-ran");
    pe(dir / "outside/versioned.exe", 0x00010002, 0x00030004);
    // Absolute, parent-relative, backslash, rooted, drive-letter and drive-relative forms are all
    // refused. Each message uses join_path(p, executable), so it reads exactly like an ordinary
    // missing file.
    for (const std::string& executable :
         std::vector<std::string>{outside, "../outside/app.exe", "bin/../../outside/app.exe", "..\\outside\\app.exe",
                                  "\\outside\\app.exe", "C:\\outside\\app.exe", "C:app.exe", "c:/outside/app.exe"}) {
        const std::string path = platform::join_path(p, executable);
        const auto r = commands::launch_product(ctx, std::string("prod"), p, executable);
        EXPECT_FALSE(r.success) << executable;
        EXPECT_EQ(r.message, "Исполняемый файл не найден: " + path) << executable;
        EXPECT_NE(log_text().find("ERROR Запуск: exe не найден: " + path), std::string::npos) << executable;
    }
    // get_installed_version reads nothing outside the folder either, whether the path is absolute
    // or climbs out.
    for (const std::string& executable : {dir / "outside/versioned.exe", std::string("../outside/versioned.exe")})
        EXPECT_EQ(commands::get_installed_version(ctx, dir / "empty", executable), "") << executable;
    EXPECT_FALSE(test::path_exists(dir / "outside-ran"));
    // Editor.exe did not run either: a refused executable never falls back to the auto-search.
    EXPECT_FALSE(test::path_exists(dir / "editor-ran"));
    // Inside, "." and a name with dots are no way out.
    pe(p + "/bin/v..1.exe", 0x00010002, 0x00030004);
    // A version is still read from a file inside the folder, so "." and ".." inside a file name
    // are not treated as escapes.
    EXPECT_EQ(commands::get_installed_version(ctx, p + "/bin", std::string("./v..1.exe")), "1.2.3.4");
}

// GTK's start-up takes the locale from the environment; under a Turkish one "I" must still
// lower-case to "i", or UNINSTALL.EXE would count as a main program and "IDE" find nothing.
TEST_F(Products, NamesLowerCaseTheSameUnderATurkishLocale) {
    test::TurkishLocale turkish;
    // The test is skipped, not failed, where no Turkish locale can be set up.
    if (!turkish.active()) GTEST_SKIP() << "no Turkish locale could be made here";
    const std::string p = dir / "p";
    program(p + "/UNINSTALL.EXE", dir / "wrong");
    program(p + "/SETUP.EXE", dir / "wrong");
    // A folder holding only SETUP.EXE and UNINSTALL.EXE counts as not installed.
    EXPECT_FALSE(commands::is_installed(ctx, p));
    program(p + "/Zed.exe", dir / "zed-ran");
    // Once Zed.exe is added, the search picks it over both upper-case helper programs.
    EXPECT_EQ(commands::launch_product(ctx, std::nullopt, p, std::nullopt).message, "Запущено: " + p + "/Zed.exe");
    EXPECT_TRUE(appears(dir / "zed-ran"));

    test::write_file(dir / "KORVELIN/IDE/ide.exe", "x");
    // "IDE" must lower-case to "ide" for the product's folder and program to match.
    EXPECT_EQ(commands::find_installed_exe(ctx, "IDE"), dir / "KORVELIN/IDE/ide.exe");
    test::write_file(dir / "Desktop/ide.desktop",
                     "[Desktop Entry]\nType=Application\nName=X\nExec=" + dir / "KORVELIN/IDE.exe" + "\n");
    // The shortcut whose Exec points at KORVELIN/IDE.exe belongs to "IDE" and is removed.
    EXPECT_EQ(commands::remove_desktop_shortcuts(ctx, "IDE", std::nullopt).message,
              "Удалены ярлыки:\n" + dir / "Desktop/ide.desktop");
    // Neither helper program was ever started.
    EXPECT_FALSE(test::path_exists(dir / "wrong"));
}
