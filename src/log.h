#pragma once
// The launcher log: one line per event, rotated past 512000 bytes into two older files.
// Logging never fails a caller: every input-output problem is swallowed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "env.h"

namespace korvelin::log {

inline constexpr std::uintmax_t kRotateAbove = 512000;

struct CivilTime {
    std::int64_t year;
    unsigned month, day, hours, minutes, seconds;
};

/// Splits whole seconds since 1970-01-01 UTC into a proleptic Gregorian date and time.
CivilTime civil_from_unix(std::int64_t seconds);
/// "YYYY-MM-DD hh:mm:ss UTC"; a clock before 1970 reads as the epoch.
std::string timestamp(std::chrono::system_clock::time_point when);

/// Current log path, or none when the environment names no log folder (platform/log_folder.h).
std::optional<std::filesystem::path> log_file_path(const Env& env);
void rotate_logs(const std::filesystem::path& folder);

/// Appends one line. The message is written as one line: control characters, other line
/// breaks and bytes that are no UTF-8 are shown escaped (one_line).
void write_log(const Env& env, std::string_view level, std::string_view message);
inline void info(const Env& env, std::string_view message) { write_log(env, "INFO", message); }
inline void error(const Env& env, std::string_view message) { write_log(env, "ERROR", message); }

/// The last `count` lines of the current log joined by line feeds, or none. Read from the end
/// and never more than its last MiB; a log that is a link or no regular file is none.
std::optional<std::string> read_log_tail(const Env& env, std::size_t count);

/// The text with line feeds, carriage returns and tabs shown as a backslash and "n", "r" or "t",
/// other control characters as "\xHH" (C1 ones and U+2028, U+2029 as "\uHHHH"), and each byte
/// that is no UTF-8 as "\xHH"; everything else, backslashes included, as it is.
std::string one_line(std::string_view message);

/// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace korvelin::log
