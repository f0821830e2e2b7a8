/*
 * Converts between UTF-8 and UTF-16 for the system's wide-character calls, putting U+FFFD in place
 * of any bad sequence or unpaired surrogate instead of failing. next_code_point decodes one code
 * point through utf8_scan_at and advances the caller's offset. append_utf8 encodes one code point.
 * to_wide and from_wide loop over these, and is_valid_wide reports whether a UTF-16 string has an
 * unpaired surrogate.
 */
#include "platform/win32/wide_text.h"

#include "utf8_scan.h"

namespace korvelin::platform::win32 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

char32_t next_code_point(std::string_view s, std::size_t& at) {
    const Utf8Scan scan = utf8_scan_at(s.substr(at));
    // On a bad sequence the offset moves by the scan's valid_prefix, and U+FFFD stands for what
    // was skipped.
    if (!scan.length) {
        at += scan.valid_prefix;
        return kReplacement;
    }
    at += scan.length;
    return scan.value;
}

void append_utf8(std::string& out, char32_t c) {
    // The byte count follows the value: one below 0x80, two below 0x800, three below 0x10000, else
    // four. For example, U+00E9 gives 0xC3 0xA9.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::wstring to_wide(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const char32_t c = next_code_point(utf8, at);
        // A code point above the first plane becomes a surrogate pair. For example, U+1F600 gives
        // 0xD83D then 0xDE00.
        if (c >= 0x10000) {
            out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::string from_wide(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const wchar_t c = utf16[i];
        // Only a high surrogate directly followed by a low one is combined. Either one alone
        // becomes U+FFFD.
        if (is_high_surrogate(c) && i + 1 < utf16.size() && is_low_surrogate(utf16[i + 1])) {
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, static_cast<char32_t>(c));
        }
    }
    return out;
}

// True for the empty string. False at the first surrogate without its partner.
bool is_valid_wide(std::wstring_view utf16) {
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        if (is_high_surrogate(utf16[i]) && i + 1 < utf16.size() && is_low_surrogate(utf16[i + 1])) {
            ++i;
        } else if (is_high_surrogate(utf16[i]) || is_low_surrogate(utf16[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace korvelin::platform::win32
