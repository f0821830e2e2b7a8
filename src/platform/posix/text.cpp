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

}  // namespace korvelin::platform
