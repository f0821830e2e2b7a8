#include "platform/text.h"

#include <glib.h>

#include <vector>

namespace korvelin::platform {
namespace {

constexpr gunichar kDottedCapitalI = 0x0130;
constexpr gunichar kCapitalSigma = 0x03A3;
constexpr gunichar kSmallSigma = 0x03C3;
constexpr gunichar kFinalSigma = 0x03C2;

void append(std::string& out, gunichar c) {
    char bytes[6];
    out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
}

}  // namespace

std::string valid_text(std::string_view bytes) {
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::string(bytes);
    char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

// g_utf8_strdown follows the process locale (a Turkish one turns "I" into "ı"), so the
// mapping is built from the locale-free per-character table plus the two rules of the full
// mapping that the table lacks.
std::string lower_text(std::string_view text) {
    const std::string valid = valid_text(text);
    std::vector<gunichar> chars;
    chars.reserve(valid.size());
    for (const char* at = valid.data(); at < valid.data() + valid.size(); at = g_utf8_next_char(at))
        chars.push_back(g_utf8_get_char(at));

    std::string lower;
    lower.reserve(valid.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const gunichar c = chars[i];
        if (c == kDottedCapitalI) {
            append(lower, 'i');
            append(lower, 0x0307);
        } else if (c == kCapitalSigma) {
            const bool after_letter = i > 0 && g_unichar_isalpha(chars[i - 1]);
            const bool before_letter = i + 1 < chars.size() && g_unichar_isalpha(chars[i + 1]);
            append(lower, after_letter && !before_letter ? kFinalSigma : kSmallSigma);
        } else {
            append(lower, g_unichar_tolower(c));
        }
    }
    return lower;
}

namespace {

// Windows drops trailing dots and blanks from a name, so "a.exe." is "a.exe" there.
std::string_view without_trailing_dots(std::string_view name) {
    const auto last = name.find_last_not_of(". ");
    return last == std::string_view::npos ? name : name.substr(0, last + 1);
}

// The upper case of one code point when it is one code point, else the code point itself. The
// per-character table is locale-free; whether the full mapping is longer is asked of the full
// one (its length is the same in every locale). The table maps letters only: the mark, the
// numerals and the symbols that have an upper case are mapped here.
gunichar upper_of(gunichar c) {
    if (c == 0x0345) return 0x0399;                              // combining ypogegrammeni: capital iota
    if (c >= 0x2170 && c <= 0x217F) return c - 0x10;             // small Roman numerals
    if (c >= 0x24D0 && c <= 0x24E9) return c - 0x24D0 + 0x24B6;  // circled small letters
    char bytes[6];
    const auto length = g_unichar_to_utf8(c, bytes);
    gchar* full = g_utf8_strup(bytes, length);
    const bool single = g_utf8_strlen(full, -1) == 1;
    g_free(full);
    return single ? g_unichar_toupper(c) : c;
}

}  // namespace

std::string file_name_key(std::string_view name) {
    const std::string valid = valid_text(name);
    gchar* composed = g_utf8_normalize(valid.data(), static_cast<gssize>(valid.size()), G_NORMALIZE_NFC);
    const std::string normal = composed ? composed : valid;
    g_free(composed);
    const std::string_view kept = without_trailing_dots(normal);
    std::string key;
    key.reserve(kept.size());
    for (const char* at = kept.data(); at < kept.data() + kept.size(); at = g_utf8_next_char(at))
        append(key, upper_of(g_utf8_get_char(at)));
    return key;
}

}  // namespace korvelin::platform
