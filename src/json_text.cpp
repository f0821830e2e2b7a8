/*
 * Writes JSON text by hand: json_string puts quotes around append_json_escaped, which copies each
 * well-formed UTF-8 sequence unchanged and escapes everything else byte by byte, and json_double
 * gives numbers their shortest round-trip form.
 */
#include "json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "utf8_scan.h"

namespace korvelin {

void append_json_escaped(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            std::uint32_t cp = 0;
            // A nonzero length means a whole well-formed sequence, which is copied unchanged; the
            // loop's ++at skips its first byte and this line skips the rest.
            if (const std::size_t length = utf8_sequence_at(text.substr(at), cp)) {
                out.append(text.substr(at, length));
                at += length - 1;
            } else {
                // A byte that is no UTF-8 (a file name's, say) would make the whole answer
                // unreadable: it is shown as the log shows it, a backslash, "x" and two digits.
                char buf[8];
                // The doubled backslash in the format is JSON's escape for one backslash, so the
                // page reads byte 0xFF as a backslash, x, f and f.
                std::snprintf(buf, sizeof buf, "\\\\x%02x", c);
                out += buf;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
}

std::string json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    append_json_escaped(out, text);
    out.push_back('"');
    return out;
}

std::string json_double(double value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc{}) return "null";
    std::string text(buf, end);
    // to_chars writes 3.0 as 3, so ".0" is added to keep it visibly a floating number; 0.5 and
    // 1e+21 already show a point or an exponent.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

}  // namespace korvelin
