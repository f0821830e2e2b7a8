/*
 * Writes the launcher log one escaped line at a time and reads its last lines back. write_log
 * holds one process-wide lock while it opens the log folder, rotates the current file once it has
 * grown past kRotateAbove, and appends the line, so concurrent writers neither interleave lines
 * nor rotate twice. Rotation shifts launcher.log to launcher.1.log and that file to
 * launcher.2.log. read_log_tail takes no lock and reads only the current file, from its end.
 */
#include "log.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/bounded_read.h"
#include "platform/log_folder.h"
#include "utf8_scan.h"

namespace fs = std::filesystem;

namespace korvelin::log {

namespace {

// The process-wide lock of the log, created on first use.
std::mutex& log_lock() {
    // A function-local static is built thread-safely on the first call, so no writer can see it
    // uninitialised, whatever order static start-up runs in.
    static std::mutex lock;
    return lock;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

constexpr const char* kCurrentLog = "launcher.log";
constexpr const char* kPreviousLog = "launcher.1.log";
constexpr const char* kOldestLog = "launcher.2.log";

// A tail never takes more than this from the end of the log, whatever the file holds.
constexpr std::size_t kLongestTail = 1024 * 1024;

// Each file moves one name down, the older file first, so the previous log has left its name
// before the current log takes it.
void rotate(const platform::LogFolder& folder) {
    folder.rename(kPreviousLog, kOldestLog);
    folder.rename(kCurrentLog, kPreviousLog);
}

std::string utf8_text(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string one_line(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    char escape[12];
    while (!message.empty()) {
        std::uint32_t cp = 0;
        const std::size_t len = utf8_sequence_at(message, cp);
        if (len == 0) {
            // A byte that is no UTF-8 would make the whole log unreadable for its tail.
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(message[0]));
            out += escape;
            message.remove_prefix(1);
            continue;
        }
        if (cp == '\n') out += "\\n";
        else if (cp == '\r') out += "\\r";
        else if (cp == '\t') out += "\\t";
        else if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(cp));
            out += escape;
        } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
            // Line breaks of other conventions.
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
            out += escape;
        } else {
            out.append(message.substr(0, len));
        }
        message.remove_prefix(len);
    }
    return out;
}

// Counts days from 0000-03-01, which is 719468 days before 1970-01-01, so that each leap day falls
// at the end of its year; days are grouped into 400-year eras of 146097 days. For t = 0 this gives
// z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day 1, month 1 and year 1969 +
// 1 = 1970.
CivilTime civil_from_unix(std::int64_t t) {
    if (t < 0) t = 0;
    const std::int64_t s = t % 86400;
    const std::int64_t days = t / 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count: one for every 1460 days, one added back for every
    // 36524-day century, and one fewer for the era's last day.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t year = yoe + era * 400;
    // January and February close the March-based year, so they belong to the next civil year.
    if (month <= 2) year += 1;
    return CivilTime{year,
                     static_cast<unsigned>(month),
                     static_cast<unsigned>(day),
                     static_cast<unsigned>(s / 3600),
                     static_cast<unsigned>((s % 3600) / 60),
                     static_cast<unsigned>(s % 60)};
}

std::string timestamp(std::chrono::system_clock::time_point when) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    // Whole seconds: a time before the epoch (negative) reads as the epoch itself.
    const CivilTime c = civil_from_unix(secs < 0 ? 0 : static_cast<std::int64_t>(secs));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02u:%02u:%02u UTC", static_cast<long long>(c.year), c.month,
                  c.day, c.hours, c.minutes, c.seconds);
    return buf;
}

std::optional<fs::path> log_file_path(const Env& env) {
    const auto folder = platform::log_folder(env);
    if (!folder) return std::nullopt;
    return *folder / "launcher.log";
}

void rotate_logs(const fs::path& folder) {
    if (const auto opened = platform::LogFolder::open(folder)) rotate(*opened);
}

// The size is checked before the line is written. Rotation therefore happens on the first write
// after the file has passed the limit, and a file may exceed the limit by one line; a size that
// cannot be read causes no rotation.
void write_log(const Env& env, std::string_view level, std::string_view message) {
    try {
        const auto path = log_file_path(env);
        if (!path) return;
        const fs::path folder = path->parent_path();
        std::lock_guard guard(log_lock());
        // Everything below happens inside the folder as opened here.
        const auto opened = platform::LogFolder::create(folder);
        if (!opened) return;
        const auto size = opened->file_size(kCurrentLog);
        if (size && *size > kRotateAbove) rotate(*opened);

        const std::string text = one_line(message);
        std::string line;
        line.reserve(text.size() + 40);
        line += "[";
        line += timestamp(env.now());
        line += "] ";
        line += level;
        line += " ";
        line += text;
        line += "\n";
        opened->append(kCurrentLog, line);
    } catch (...) {
        // Logging never fails a caller.
    }
}

bool is_valid_utf8(std::string_view s) {
    while (!s.empty()) {
        std::uint32_t cp = 0;
        const std::size_t len = utf8_sequence_at(s, cp);
        if (len == 0) return false;
        s.remove_prefix(len);
    }
    return true;
}

std::optional<std::string> read_log_tail(const Env& env, std::size_t count) {
    try {
        const auto path = log_file_path(env);
        if (!path) return std::nullopt;
        // From the end, no more than the lines asked for need; a link in the log's place is no log.
        const auto tail = platform::read_tail_lines(utf8_text(*path), count, kLongestTail, platform::FinalLink::refuse);
        if (!tail) return std::nullopt;
        std::string_view text(tail.value().bytes);
        // When the read did not start at the beginning of the file, its first line may be cut off,
        // so that line is dropped; a tail with no line feed at all has no whole line and gives
        // none.
        if (!tail.value().whole) {
            // Zero lines asked for gives an empty text at once, before a tail without a whole line
            // could turn the result into none.
            if (count == 0) return std::string();
            // The bytes start inside a line: only whole lines go on.
            const auto nl = text.find('\n');
            if (nl == std::string_view::npos) return std::nullopt;
            text.remove_prefix(nl + 1);
        }
        // A single byte that is no UTF-8 makes the whole tail none, rather than a partly readable
        // text.
        if (!is_valid_utf8(text)) return std::nullopt;

        std::vector<std::string_view> lines;
        std::string_view rest(text);
        // A final line feed ends the loop with rest empty, so "a\nb\n" splits into a and b with no
        // empty line after them; lines ending in CRLF lose their carriage return.
        while (!rest.empty()) {
            const auto nl = rest.find('\n');
            std::string_view line = nl == std::string_view::npos ? rest : rest.substr(0, nl);
            if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.push_back(line);
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
        if (lines.empty()) return std::nullopt;
        // Keeps the last count lines: with five lines and count 2, output starts at index 3.
        const std::size_t first = lines.size() > count ? lines.size() - count : 0;
        std::string out;
        for (std::size_t i = first; i < lines.size(); ++i) {
            if (i > first) out += '\n';
            out += lines[i];
        }
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace korvelin::log
