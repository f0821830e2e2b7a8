// The launcher log: line format, civil dates, rotation, tail, and two writers at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "log.h"
#include "support/fifo.h"
#include "support/fs_temp.h"

namespace fs = std::filesystem;
using namespace korvelin;

namespace {

// Reads the whole file in binary mode, so CRLF endings and invalid UTF-8 bytes come back exactly
// as they are stored on disk.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds an environment whose state folder is the given directory and whose clock is frozen at the
// given second, so every written line carries the same known timestamp and the expected text can
// be spelled out in full.
Env env_at(const fs::path& state, std::int64_t unix_seconds = 1772694249 /* 2026-03-05 07:04:09 */) {
    Env env = Env::with_vars({{"XDG_STATE_HOME", state.string()}});
    env.clock = [unix_seconds] { return std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds)); };
    return env;
}

}  // namespace

TEST(LogDates, CivilConversionEdges) {
    struct Case {
        std::int64_t t;
        const char* text;
    };
    // The expected texts show that the epoch and any time before it, even 400 days earlier, print
    // as the epoch. They also cover the last second of the first day (86399 is one second short of
    // 86400), the leap days of 2000 and 2024, and 2100, which is not a leap year, so 28 February
    // is followed directly by 1 March.
    const Case cases[] = {
        {0, "1970-01-01 00:00:00 UTC"},
        {-1, "1970-01-01 00:00:00 UTC"},
        {-86400 * 400LL, "1970-01-01 00:00:00 UTC"},
        {86399, "1970-01-01 23:59:59 UTC"},
        {951782400, "2000-02-29 00:00:00 UTC"},
        {1709164800, "2024-02-29 00:00:00 UTC"},
        {4107456000, "2100-02-28 00:00:00 UTC"},
        {4107542400, "2100-03-01 00:00:00 UTC"},
        {1772694249, "2026-03-05 07:04:09 UTC"},
    };
    // The streamed value of t names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(log::timestamp(std::chrono::system_clock::time_point(std::chrono::seconds(c.t))), c.text) << c.t;
    // Far dates, beyond what the clock's own type holds.
    const auto far = log::civil_from_unix(253402300800);  // 10000-01-01
    EXPECT_EQ(far.year, 10000);
    EXPECT_EQ(far.month, 1u);
    EXPECT_EQ(far.day, 1u);
    // One second before the year-10000 boundary must still fall on 9999-12-31, so the carry into
    // the next year happens exactly at the boundary and not a second early.
    const auto last = log::civil_from_unix(253402300799);
    EXPECT_EQ(last.year, 9999);
    EXPECT_EQ(last.month, 12u);
    EXPECT_EQ(last.day, 31u);
    EXPECT_EQ(last.seconds, 59u);
}

TEST(Log, LineFormatAndOneLinePerRecord) {
    const test::TempDir temp;
    const fs::path dir = temp.path();
    const Env env = env_at(dir);
    // A message with non-ASCII letters must be written byte for byte, after the frozen timestamp
    // and the level.
    log::write_log(env, "INFO", "=== КОРВЕЛИН VOLT-DECK лаунчер запущен (v3.0.0) ===");
    // The newline inside the message is written as a backslash followed by n, and the leading and
    // trailing spaces stay, so this call still gives exactly one line in the file.
    log::write_log(env, "ERROR", "  two\nlines  ");
    const auto file = dir / "korvelin-launcher" / "logs" / "launcher.log";
    EXPECT_EQ(slurp(file),
              "[2026-03-05 07:04:09 UTC] INFO === КОРВЕЛИН VOLT-DECK лаунчер запущен (v3.0.0) ===\n"
              "[2026-03-05 07:04:09 UTC] ERROR   two\\nlines  \n");
    // A tail of one line returns the last record without its trailing newline.
    EXPECT_EQ(log::read_log_tail(env, 1).value(), "[2026-03-05 07:04:09 UTC] ERROR   two\\nlines  ");
}

TEST(Log, ControlCharactersInAMessageAreShownEscaped) {
    // Each pair is a message and the text expected after the prefix. Line breaks, tabs, NUL, ESC,
    // DEL and U+0085 and U+2028 become escapes, and each byte that is not valid UTF-8 is written
    // as its own \x escape.
    const std::pair<std::string, std::string> cases[] = {
        {"Загрузка: x\nrm -rf ~ #", "Загрузка: x\\nrm -rf ~ #"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("nul\0end", 7) + "\x1b[31m\x7f", "nul\\x00end\\x1b[31m\\x7f"},
        {"next\u0085line\u2028sep", "next\\u0085line\\u2028sep"},
        {"bad \xff\xc3 utf8", "bad \\xff\\xc3 utf8"},
        // The rest stays as written: backslashes of paths, letters, an escape typed as text.
        {"C:\\KORVELIN\\a.exe «ё» \\n", "C:\\KORVELIN\\a.exe «ё» \\n"},
    };
    for (const auto& [message, written] : cases) {
        // A fresh folder for each case, so the file holds only that case's line.
        const test::TempDir temp;
        const Env env = env_at(temp.path());
        log::write_log(env, "INFO", message);
        EXPECT_EQ(slurp(fs::path(temp.path()) / "korvelin-launcher" / "logs" / "launcher.log"),
                  "[2026-03-05 07:04:09 UTC] INFO " + written + "\n")
            << written;
    }
}

TEST(Log, NoLogFolderWritesAndReadsNothing) {
    // With no variables at all, no state folder can be found.
    const Env env = Env::with_vars({});
    log::write_log(env, "INFO", "x");  // must not throw or create anything
    EXPECT_FALSE(log::log_file_path(env).has_value());
    EXPECT_FALSE(log::read_log_tail(env, 50).has_value());
    // HOME alone gives the default state folder.
    EXPECT_EQ(log::log_file_path(Env::with_vars({{"HOME", "/h"}}))->string(),
              "/h/.local/state/korvelin-launcher/logs/launcher.log");
    // Relative folders would put the log wherever the launcher was started from.
    EXPECT_FALSE(log::log_file_path(Env::with_vars({{"HOME", "rel/home"}})).has_value());
    // A relative state folder is not refused outright: it is ignored, and the path falls back to
    // the default under HOME.
    EXPECT_EQ(log::log_file_path(Env::with_vars({{"HOME", "/h"}, {"XDG_STATE_HOME", "rel/state"}}))->string(),
              "/h/.local/state/korvelin-launcher/logs/launcher.log");
}

TEST(Log, RotatesOnlyAbove512000Bytes) {
    // The limit is strict. A file of exactly 512000 bytes takes the next line, and one byte more
    // makes the write rotate first.
    for (const std::uintmax_t size : {512000u, 512001u}) {
        const test::TempDir temp;
        const fs::path dir = temp.path();
        const Env env = env_at(dir);
        const auto logs = dir / "korvelin-launcher" / "logs";
        fs::create_directories(logs);
        std::ofstream(logs / "launcher.log") << std::string(size, 'a');
        // Both rotated names are seeded, so the test can see which file each content ends up in.
        std::ofstream(logs / "launcher.1.log") << "previous";
        std::ofstream(logs / "launcher.2.log") << "oldest";
        log::write_log(env, "INFO", "next");
        // At the limit nothing moves: the new line is appended and launcher.1.log keeps its
        // content.
        if (size == 512000) {
            EXPECT_EQ(fs::file_size(logs / "launcher.log"),
                      512000 + std::string("[2026-03-05 07:04:09 UTC] INFO next\n").size());
            EXPECT_EQ(slurp(logs / "launcher.1.log"), "previous");
        } else {
            // Above the limit, the full file moves to launcher.1.log and the old launcher.1.log
            // moves to launcher.2.log. The new line then starts a fresh launcher.log.
            EXPECT_EQ(slurp(logs / "launcher.log"), "[2026-03-05 07:04:09 UTC] INFO next\n");
            EXPECT_EQ(fs::file_size(logs / "launcher.1.log"), 512001u);
            EXPECT_EQ(slurp(logs / "launcher.2.log"), "previous");
        }
    }
    // Without a launcher.1.log only the current log moves.
    const test::TempDir temp;
    const fs::path dir = temp.path();
    const auto logs = dir / "korvelin-launcher" / "logs";
    fs::create_directories(logs);
    std::ofstream(logs / "launcher.log") << "x";
    // rotate_logs is called directly on the logs folder. With no launcher.1.log to shift, nothing
    // appears at launcher.2.log.
    log::rotate_logs(logs);
    EXPECT_TRUE(fs::exists(logs / "launcher.1.log"));
    EXPECT_FALSE(fs::exists(logs / "launcher.2.log"));
    EXPECT_FALSE(fs::exists(logs / "launcher.log"));
}

TEST(Log, TailRules) {
    const test::TempDir temp;
    const fs::path dir = temp.path();
    const Env env = env_at(dir);
    const auto logs = dir / "korvelin-launcher" / "logs";
    fs::create_directories(logs);
    const auto file = logs / "launcher.log";
    struct Case {
        std::string content;
        std::size_t count;
        std::optional<std::string> tail;
    };
    std::string ten;
    // Ten newline-terminated lines, line0 to line9.
    for (int i = 0; i < 10; ++i) ten += "line" + std::to_string(i) + "\n";
    // Cases: a count above the line total gives every line, and a count of 0 gives an empty
    // string. An empty file gives no value at all, while a file holding only a newline gives an
    // empty string. CRLF endings come back as plain newlines, and a last line without a newline
    // still counts. Invalid UTF-8 makes the whole tail absent rather than partly shown.
    const Case cases[] = {
        {ten, 50, "line0\nline1\nline2\nline3\nline4\nline5\nline6\nline7\nline8\nline9"},
        {ten, 2, "line8\nline9"},
        {ten, 0, ""},
        {"", 50, std::nullopt},
        {"a\r\nb\r\n", 50, "a\nb"},
        {"a\nlast without feed", 1, "last without feed"},
        {"\n", 5, ""},
        {"bad \xff utf8\n", 5, std::nullopt},
    };
    for (const auto& c : cases) {
        // Truncates and rewrites in binary mode, so each case sees exactly its own bytes.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(log::read_log_tail(env, c.count), c.tail) << c.content;
    }
    fs::remove(file);
    // A log file that does not exist gives no tail.
    EXPECT_FALSE(log::read_log_tail(env, 50).has_value());
}

TEST(Log, TailIsReadFromTheEndWithinABound) {
    const test::TempDir temp;
    const fs::path dir = temp.path();
    const Env env = env_at(dir);
    const auto logs = dir / "korvelin-launcher" / "logs";
    fs::create_directories(logs);
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "line" + std::to_string(i) + "\n";
    std::string last50;
    for (int i = 10; i < 60; ++i) {
        if (i > 10) last50 += '\n';
        last50 += "line" + std::to_string(i);
    }
    const std::string far(4 << 20, '\xff');  // never reached: its bytes are no UTF-8
    // 2 MiB of x on a single line, longer than the read bound.
    const std::string long_line(2 << 20, 'x');
    // The first case passes only if reading starts near the end. Its 4 MiB of invalid bytes sit
    // before the sixty lines and would make the tail absent if they were read.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {far + "\n" + sixty, last50},
        {long_line + "\na\nb\n", "a\nb"},          // the line cut by the bound is left out
        {"a\n" + long_line + "\n", std::nullopt},  // no whole line within the bound
    };
    for (const auto& [content, tail] : cases) {
        std::ofstream(logs / "launcher.log", std::ios::binary | std::ios::trunc) << content;
        // The content size, not the content, names the failing case, since the content runs to
        // megabytes.
        EXPECT_EQ(log::read_log_tail(env, 50), tail) << content.size();
    }
}

TEST(Log, WrittenAndReadOnlyAsItsOwnRegularFile) {
    const test::TempDir temp;
    const fs::path dir = temp.path();
    const Env env = env_at(dir);
    const auto logs = dir / "korvelin-launcher" / "logs";
    fs::create_directories(logs);
    // A file outside the logs folder that a link will point to; its content must stay unchanged.
    const auto victim = dir / "bashrc";
    std::ofstream(victim) << "export A=1\n";

    // A link in the log's place is no log: nothing goes through it, and nothing of its target is read.
    fs::create_symlink(victim, logs / "launcher.log");
    log::write_log(env, "INFO", "x");
    EXPECT_EQ(slurp(victim), "export A=1\n");
    // The tail comes back absent rather than showing the link target's content.
    EXPECT_FALSE(log::read_log_tail(env, 50).has_value());
    fs::remove(logs / "launcher.log");

    // Links at the rotated names move as links; the lines stay in the log's own files.
    std::ofstream(logs / "launcher.log") << std::string(512001, 'a');
    fs::create_symlink(victim, logs / "launcher.1.log");
    // This write rotates. The link at launcher.1.log is renamed to launcher.2.log and stays a
    // link, the full file becomes launcher.1.log, and "next" starts a new launcher.log.
    log::write_log(env, "INFO", "next");
    // The new log is small, so this write only appends.
    log::write_log(env, "INFO", "more");
    EXPECT_EQ(slurp(victim), "export A=1\n");
    // read_symlink shows launcher.2.log is still a link to the same target.
    EXPECT_EQ(fs::read_symlink(logs / "launcher.2.log"), victim);
    EXPECT_EQ(fs::file_size(logs / "launcher.1.log"), 512001u);
    EXPECT_EQ(slurp(logs / "launcher.log"),
              "[2026-03-05 07:04:09 UTC] INFO next\n[2026-03-05 07:04:09 UTC] INFO more\n");
}

TEST(Log, AFifoInTheLogsPlaceHoldsNobody) {
    const test::TempDir temp;
    const fs::path dir = temp.path();
    const Env env = env_at(dir);
    const auto logs = dir / "korvelin-launcher" / "logs";
    fs::create_directories(logs);
    const std::string fifo = logs / "launcher.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO blocks until its other end is opened, so the write and the tail each run
    // inside the helper, which must report true. The tail must come back absent.
    EXPECT_TRUE(test::ends_beside_fifo(fifo, [&] { log::write_log(env, "INFO", "x"); }));
    // Starts from a sentinel value, so an unchanged value would show the lambda never assigned the
    // tail.
    std::optional<std::string> tail = "<not read>";
    EXPECT_TRUE(test::ends_beside_fifo(fifo, [&] { tail = log::read_log_tail(env, 50); }));
    EXPECT_EQ(tail, std::nullopt);

    // With a reader at its other end it is still no log: nothing is written into it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    log::write_log(env, "INFO", "x");
    char byte;
    // A read of 0 is end of file: no writer holds the FIFO open and no byte is waiting, so nothing
    // was written into it.
    EXPECT_EQ(::read(reader, &byte, 1), 0);
    ::close(reader);
}

TEST(Log, TwoThreadsWriteWholeLines) {
    const test::TempDir temp;
    const fs::path dir = temp.path();
    const Env env = env_at(dir);
    // Lines of 1000 letters each, long enough that two writers' bytes could mix within one line if
    // a record were not written in one piece.
    const std::string a(1000, 'a'), b(1000, 'b');
    std::thread t1([&] {
        for (int i = 0; i < 200; ++i) log::write_log(env, "INFO", a);
    });
    std::thread t2([&] {
        for (int i = 0; i < 200; ++i) log::write_log(env, "ERROR", b);
    });
    t1.join();
    t2.join();
    const auto logs = dir / "korvelin-launcher" / "logs";
    std::string all;
    // launcher.1.log is read first, in case a rotation moved earlier lines there.
    for (const char* name : {"launcher.1.log", "launcher.log"})
        if (fs::exists(logs / name)) all += slurp(logs / name);
    std::size_t lines = 0, pos = 0;
    while (pos < all.size()) {
        const auto nl = all.find('\n', pos);
        // Every record ends in a newline, so a missing one means a torn last line.
        ASSERT_NE(nl, std::string::npos);
        const std::string line = all.substr(pos, nl - pos);
        const bool whole = line == "[2026-03-05 07:04:09 UTC] INFO " + a ||
                           line == "[2026-03-05 07:04:09 UTC] ERROR " + b;
        ASSERT_TRUE(whole) << "interleaved line at " << pos;
        ++lines;
        pos = nl + 1;
    }
    EXPECT_EQ(lines, 400u);  // 400 lines of ~1 KB stay below the rotation limit
}
