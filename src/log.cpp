#include "log.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/log_folder.h"

namespace fs = std::filesystem;

namespace korvelin::log {

namespace {

// The process-wide lock of the log, created on first use.
std::mutex& log_lock() {
    static std::mutex lock;
    return lock;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

void rename_if_exists(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(from, ec)) fs::rename(from, to, ec);
}

}  // namespace

CivilTime civil_from_unix(std::int64_t t) {
    if (t < 0) t = 0;
    const std::int64_t s = t % 86400;
    const std::int64_t days = t / 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t year = yoe + era * 400;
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
    rename_if_exists(folder / "launcher.1.log", folder / "launcher.2.log");
    rename_if_exists(folder / "launcher.log", folder / "launcher.1.log");
}

void write_log(const Env& env, std::string_view level, std::string_view message) {
    try {
        const auto path = log_file_path(env);
        if (!path) return;
        const fs::path folder = path->parent_path();
        std::lock_guard guard(log_lock());
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return;
        const auto size = fs::file_size(*path, ec);
        if (!ec && size > kRotateAbove) rotate_logs(folder);

        std::string line;
        line.reserve(message.size() + 40);
        line += "[";
        line += timestamp(env.now());
        line += "] ";
        line += level;
        line += " ";
        line += message;
        line += "\n";

        std::FILE* file = platform::open_for_append(*path);
        if (!file) return;
        std::size_t written = 0;
        while (written < line.size()) {
            const std::size_t n = std::fwrite(line.data() + written, 1, line.size() - written, file);
            if (n == 0) break;
            written += n;
        }
        std::fclose(file);
    } catch (...) {
        // Logging never fails a caller.
    }
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) { ++i; continue; }
        std::size_t len;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::optional<std::string> read_log_tail(const Env& env, std::size_t count) {
    try {
        const auto path = log_file_path(env);
        if (!path) return std::nullopt;
        std::ifstream in(*path, std::ios::binary);
        if (!in) return std::nullopt;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        if (!is_valid_utf8(text)) return std::nullopt;

        std::vector<std::string_view> lines;
        std::string_view rest(text);
        while (!rest.empty()) {
            const auto nl = rest.find('\n');
            std::string_view line = nl == std::string_view::npos ? rest : rest.substr(0, nl);
            if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.push_back(line);
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
        if (lines.empty()) return std::nullopt;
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
