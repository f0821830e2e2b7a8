// The launcher log under APPDATA on Windows: its place, its lines and its rotation.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "log.h"
#include "support/windows_test.h"

namespace korvelin {
namespace {

using wintest::TempDir;

// Each test gets a fresh temporary folder as APPDATA, so the logger writes under it and not under
// the process's real roaming folder.
class LauncherLog : public ::testing::Test {
protected:
    std::string folder() const { return appdata_ / "korvelin-launcher\\logs"; }
    std::string file(const char* name) const { return folder() + "\\" + name; }

    // Declared before env_, so it is constructed first, because env_'s initializer reads its path.
    TempDir appdata_;
    Env env_ = Env::with_vars({{"APPDATA", appdata_.path()}});
};

TEST_F(LauncherLog, LivesUnderTheRoamingApplicationData) {
    wchar_t appdata[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH), 0u);
    // Env::process() reads the real environment, so the path is checked against the process's own
    // APPDATA; an Env with no variables at all gives no path.
    const auto path = log::log_file_path(Env::process());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->wstring(), std::wstring(appdata) + L"\\korvelin-launcher\\logs\\launcher.log");
    EXPECT_FALSE(log::log_file_path(Env::with_vars({})).has_value());

    log::info(env_, "Запуск лаунчера");
    const auto text = wintest::read_file(file("launcher.log"));
    ASSERT_TRUE(text.has_value());
    // A line is a 26-byte prefix that ends in "] ", then the level, the message and a line feed;
    // sizes count bytes in the literal's encoding.
    EXPECT_EQ(text->size(), 26 + std::string("INFO Запуск лаунчера\n").size());
    EXPECT_TRUE(text->ends_with("] INFO Запуск лаунчера\n"));  // a line feed alone, no carriage return
    // The tail of up to 50 lines is the whole one-line file without its final line feed.
    EXPECT_EQ(log::read_log_tail(env_, 50), text->substr(0, text->size() - 1));
}

TEST_F(LauncherLog, RotatesAbove512000Bytes) {
    wintest::make_dirs(folder());
    wintest::write_file(file("launcher.log"), std::string(512000, 'a'));
    log::error(env_, "first");
    EXPECT_FALSE(wintest::path_exists(file("launcher.1.log")));  // exactly the limit stays

    // With both older files present, the next write above the limit shifts each one down: .1
    // replaces .2, and the full current log becomes .1.
    wintest::write_file(file("launcher.1.log"), "previous");
    wintest::write_file(file("launcher.2.log"), "oldest");
    log::error(env_, "second");  // the current log is 512001 bytes and more now
    EXPECT_EQ(wintest::read_file(file("launcher.2.log")), "previous");
    const auto rotated = wintest::read_file(file("launcher.1.log"));
    ASSERT_TRUE(rotated.has_value());
    EXPECT_TRUE(rotated->ends_with("] ERROR first\n"));
    const auto current = wintest::read_file(file("launcher.log"));
    ASSERT_TRUE(current.has_value());
    EXPECT_TRUE(current->starts_with("[") && current->ends_with("] ERROR second\n")) << *current;
    EXPECT_EQ(current->find('\n'), current->size() - 1);
}

TEST_F(LauncherLog, ThreadsWriteWholeLinesIntoAHeldLog) {
    // Another opener that shares reading, writing and deletion does not stop the log.
    wintest::make_dirs(folder());
    wintest::write_file(file("launcher.log"), "");
    HANDLE reader = CreateFileW(wintest::wide(file("launcher.log")).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) log::info(env_, "поток " + std::to_string(t) + " строка " + std::to_string(i));
        });
    for (auto& writer : writers) writer.join();
    CloseHandle(reader);
    const auto lines = wintest::log_lines(appdata_.path());
    // Four threads of fifty lines each must give exactly 200 lines, each starting at the level, so
    // no write split or merged another's line.
    ASSERT_EQ(lines.size(), 200u);
    for (const auto& line : lines) EXPECT_TRUE(line.starts_with("INFO поток ")) << line;
    const std::string last = log::read_log_tail(env_, 1).value_or("");
    // Asked for one line, the tail is the last full line, with its level starting right after the
    // 26-byte prefix.
    EXPECT_TRUE(last.size() > 26 && last.substr(26).starts_with("INFO поток ")) << last;
}

}  // namespace
}  // namespace korvelin
