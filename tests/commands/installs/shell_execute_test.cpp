// shell_execute with real child processes; documents go to a default handler that this test
// installs in its own data folders.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "commands/installs/shell_execute.h"
#include "support/fs_temp.h"
#include "support/programs.h"

using namespace korvelin;
using korvelin::test::handler;
using korvelin::test::script;
using korvelin::test::TempDir;

namespace {

// Calling handler() while this file's globals are initialised sets up the default document handler
// once, whether or not a test asks for it; the comma operator drops its result and stores true.
const bool handler_ready = (handler(), true);

// Polls every 10 ms for up to 2000 rounds, about 20 seconds, then checks once more so that a file
// appearing after the last sleep still counts.
bool wait_for_file(const std::string& path) {
    for (int i = 0; i < 2000 && !test::path_exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return test::path_exists(path);
}

}  // namespace

TEST(ShellExecute, WaitJudgesTheExitCode) {
    TempDir dir;
    // The kill case ends the shell by signal 9, which the expected message reports as code 137,
    // that is 128 + 9.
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
        // Every message is its case's prefix followed by the installer's full path.
        EXPECT_EQ(r.message, c.message + file) << c.body;
    }
}

TEST(ShellExecute, EachArgumentArrivesWhole) {
    TempDir dir;
    const std::string file = script(dir, "args.exe",
                                    "for a in \"$@\"; do echo \"[$a]\"; done > \"" + dir / "seen" + "\"");
    // The space, the literal quotes, the empty string and the trailing backslash must each reach
    // the script as one unchanged argument; the brackets the script writes show where each one
    // begins and ends.
    ASSERT_TRUE(commands::shell_execute(file, {"/S", "/D=C:\\Games\\My Games", "\"q u\"", "", "a\\"}, true).success);
    EXPECT_EQ(test::read_file(dir / "seen"), "[/S]\n[/D=C:\\Games\\My Games]\n[\"q u\"]\n[]\n[a\\]\n");
}

TEST(ShellExecute, NoWaitAnswersAtOnce) {
    TempDir dir;
    const std::string file = script(dir, "slow.exe", "sleep 0.3; touch \"" + dir / "done" + "\"; exit 3");
    const auto r = commands::shell_execute(file, {}, false);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Запущено: " + file);
    // The script sleeps 0.3 s before touching the marker, so its absence shows the call returned
    // before the child finished, and exit code 3 never reaches the result.
    EXPECT_FALSE(test::path_exists(dir / "done"));
    EXPECT_TRUE(wait_for_file(dir / "done"));
}

TEST(ShellExecute, RefusalsCarryTheShellCodes) {
    TempDir dir;
    EXPECT_EQ(commands::shell_execute(dir / "missing.exe", {}, true).message,
              "Ошибка запуска (ShellExecute код 2): " + dir / "missing.exe");
    // The length is given because the bytes begin with a zero, which would end a plain C string at
    // once.
    test::write_file(dir / "blob.bin", std::string("\x00\x01\x02\x03", 4));
    EXPECT_EQ(commands::shell_execute(dir / "blob.bin", {}, true).message,
              "Ошибка запуска (ShellExecute код 31): " + dir / "blob.bin");
}

TEST(ShellExecute, DocumentsGoToTheDefaultHandlerWithoutWaiting) {
    TempDir dir;
    test::write_file(dir / "readme.txt", "hello, this is plain text\n");
    // A marker left by an earlier run is removed, so finding it afterwards proves this call opened
    // the document.
    std::remove((handler().dir / "opened").c_str());
    const auto r = commands::shell_execute(dir / "readme.txt", {}, true);
    EXPECT_TRUE(r.success) << r.message;
    EXPECT_EQ(r.message, "Запущено: " + dir / "readme.txt");
    ASSERT_TRUE(wait_for_file(handler().dir / "opened"));
    EXPECT_EQ(test::read_file(handler().dir / "opened"), dir / "readme.txt");
}
