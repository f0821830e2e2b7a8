// shell_execute and install_product with real child processes; documents go to a default
// handler that this test installs in its own data folders.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "commands/product/install.h"
#include "commands/product/shell_execute.h"
#include "log.h"
#include "support/fs_temp.h"

using namespace korvelin;
using korvelin::test::TempDir;

namespace {

// GIO reads the data and configuration folders once, so they are set before any test runs.
struct HandlerFolders {
    TempDir dir;
    // Handler discovery is confined to these folders, and the data and config search lists point
    // to folders that do not exist. Only this test's handler can then serve text/plain. The script
    // writes its first argument to "opened".
    HandlerFolders() {
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir / "nodata").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir / "noconfig").c_str(), 1);
        // Written aside and moved into place, so that the file is never seen before its content.
        test::write_file(dir / "handler.sh",
                         "#!/bin/sh\nprintf '%s' \"$1\" > \"" + dir / "opened.part" + "\" && mv \"" + dir / "opened.part" +
                             "\" \"" + dir / "opened" + "\"\n",
                         0755);
        test::write_file(dir / "data/applications/korvelin-test-viewer.desktop",
                         "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + dir / "handler.sh" +
                             " %f\nMimeType=text/plain;\n");
        test::write_file(dir / "config/mimeapps.list",
                         "[Default Applications]\ntext/plain=korvelin-test-viewer.desktop\n");
    }
};
HandlerFolders& handler() {
    static HandlerFolders folders;
    return folders;
}
// Initializing this namespace-scope value calls handler() during static initialization, before
// main.
const bool handler_ready = (handler(), true);

bool wait_for_file(const std::string& path) {
    // The file is polled every 10 ms, at most 2000 times, which is about 20 seconds.
    for (int i = 0; i < 2000 && !test::path_exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return test::path_exists(path);
}

// The file is an executable shell script whatever its ".exe" name suggests.
std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
    test::write_file(dir / name, "#!/bin/sh\n" + body + "\n", 0755);
    return dir / name;
}

}  // namespace

// The same file is rewritten for each case. A script killed by signal 9 is reported as code 137,
// which is 128 + 9.
TEST(ShellExecute, WaitJudgesTheExitCode) {
    TempDir dir;
    struct Case {
        const char* body;
        bool success;
        std::string message;
    } cases[] = {{"exit 0", true, "Установлено: "},
                 {"exit 1", false, "Установщик завершился с кодом 1: "},
                 {"exit 255", false, "Установщик завершился с кодом 255: "},
                 {"kill -9 $$", false, "Установщик завершился с кодом 137: "}};
    for (const auto& c : cases) {
        const std::string file = script(dir, "installer.exe", c.body);
        const auto r = commands::shell_execute(file, {}, true);
        EXPECT_EQ(r.success, c.success) << c.body;
        EXPECT_EQ(r.message, c.message + file) << c.body;
    }
}

TEST(ShellExecute, ArgumentsAreOneLineSplitAtBlanks) {
    TempDir dir;
    const std::string file = script(dir, "args.exe", "for a in \"$@\"; do echo \"[$a]\"; done > \"" + dir / "seen" + "\"");
    // The arguments are joined into one line and split again at blanks. "/D=/opt/My Folder"
    // therefore becomes two arguments, while "\"q u\"" loses its quotes and stays one.
    ASSERT_TRUE(commands::shell_execute(file, {"/S", "/D=/opt/My Folder", "\"q u\""}, true).success);
    EXPECT_EQ(test::read_file(dir / "seen"), "[/S]\n[/D=/opt/My]\n[Folder]\n[q u]\n");
}

TEST(ShellExecute, NoWaitAnswersAtOnce) {
    TempDir dir;
    // The script exits with 3, but without waiting that code is never seen.
    const std::string file = script(dir, "slow.exe", "sleep 0.3; touch \"" + dir / "done" + "\"; exit 3");
    const auto r = commands::shell_execute(file, {}, false);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Запущено: " + file);
    // The script sleeps 0.3 s first, so "done" is still absent when shell_execute returns.
    EXPECT_FALSE(test::path_exists(dir / "done"));
    EXPECT_TRUE(wait_for_file(dir / "done"));
}

TEST(ShellExecute, RefusalsCarryTheShellCodes) {
    TempDir dir;
    // A missing file is refused with code 2.
    EXPECT_EQ(commands::shell_execute(dir / "missing.exe", {}, true).message,
              "Ошибка запуска (ShellExecute код 2): " + dir / "missing.exe");
    test::write_file(dir / "blob.bin", std::string("\x00\x01\x02\x03", 4));
    // A file with neither a runnable format nor a handler is refused with code 31.
    EXPECT_EQ(commands::shell_execute(dir / "blob.bin", {}, true).message,
              "Ошибка запуска (ShellExecute код 31): " + dir / "blob.bin");
}

TEST(ShellExecute, DocumentsGoToTheDefaultHandlerWithoutWaiting) {
    TempDir dir;
    test::write_file(dir / "readme.txt", "hello, this is plain text\n");
    // The old output is removed first, so the wait sees only this run's handler call.
    std::remove((handler().dir / "opened").c_str());
    // The document is handed to its handler, and the answer is "Запущено" even though waiting was
    // asked for.
    const auto r = commands::shell_execute(dir / "readme.txt", {}, true);
    EXPECT_TRUE(r.success) << r.message;
    EXPECT_EQ(r.message, "Запущено: " + dir / "readme.txt");
    ASSERT_TRUE(wait_for_file(handler().dir / "opened"));
    EXPECT_EQ(test::read_file(handler().dir / "opened"), dir / "readme.txt");
}

TEST(InstallProduct, LogsAndAnswers) {
    TempDir dir;
    auto ctx = test::context_with({{"HOME", dir.path()}, {"XDG_STATE_HOME", dir / "state"}});
    auto r = commands::install_product(ctx, std::string("p1"), dir / "missing.exe", std::nullopt, true);
    EXPECT_EQ(r.message, "Установщик не найден: " + dir / "missing.exe");
    const std::string first = log::read_log_tail(ctx.env, 10).value_or("");
    // The part of the log line before the first ']' varies, so the comparison starts there.
    EXPECT_EQ(first.substr(first.find(']')), "] ERROR Установка: установщик не найден: " + dir / "missing.exe");

    const std::string ok = script(dir, "ok.exe", "exit 0");
    // With no product, the log shows "?". With the last argument absent, the log shows тихая=false
    // and the answer is "Запущено". In the logged arguments, the quote and backslash are escaped
    // and the tab appears as \t.
    r = commands::install_product(ctx, std::nullopt, ok, std::vector<std::string>{"/S", "a\\\"b\t"}, std::nullopt);
    EXPECT_EQ(r.message, "Запущено: " + ok);
    const std::string failing = script(dir, "fail.exe", "exit 7");
    r = commands::install_product(ctx, std::string("launcher"), failing, std::nullopt, true);
    EXPECT_FALSE(r.success);

    // This test writes five log entries, so a tail of ten holds them all.
    const std::string tail = log::read_log_tail(ctx.env, 10).value_or("");
    EXPECT_NE(tail.find("INFO Установка: " + ok + " (product=?, тихая=false, args=[\"/S\", \"a\\\\\\\"b\\t\"])"),
              std::string::npos) << tail;
    EXPECT_NE(tail.find("INFO Установка завершена: " + ok), std::string::npos);
    EXPECT_NE(tail.find("INFO Установка: " + failing + " (product=launcher, тихая=true, args=[])"), std::string::npos);
    EXPECT_NE(tail.find("ERROR Установка не удалась: Установщик завершился с кодом 7: " + failing), std::string::npos);

    // A folder passes the existence test and goes to the shell like a file.
    r = commands::install_product(ctx, std::nullopt, dir / "state", std::nullopt, true);
    // The answer only has to name the folder, whatever the shell made of it.
    EXPECT_NE(r.message.find(dir / "state"), std::string::npos);
}
