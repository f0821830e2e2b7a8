#include "platform/text.h"

#include <windows.h>

#include <optional>
#include <utility>

#include "platform/win32/wide_text.h"

namespace korvelin::platform {
namespace {

constexpr wchar_t kCapitalSigma = 0x03A3;
constexpr wchar_t kFinalSigma = 0x03C2;
constexpr wchar_t kDottedCapitalI = 0x0130;

// The system's table maps case pairs only: letters whose upper case has another small letter
// (final sigma, dotless i, micro, long s, the title-case digraphs, Greek and Cyrillic variant
// forms) and the mark whose upper case is a letter are mapped here.
constexpr std::pair<char32_t, char32_t> kOneWayUpper[] = {
    {0x00B5, 0x039C}, {0x0131, 0x0049}, {0x017F, 0x0053}, {0x01C5, 0x01C4}, {0x01C8, 0x01C7}, {0x01CB, 0x01CA},
    {0x01F2, 0x01F1}, {0x0345, 0x0399}, {0x03C2, 0x03A3}, {0x03D0, 0x0392}, {0x03D1, 0x0398}, {0x03D5, 0x03A6},
    {0x03D6, 0x03A0}, {0x03F0, 0x039A}, {0x03F1, 0x03A1}, {0x03F5, 0x0395}, {0x1C80, 0x0412}, {0x1C81, 0x0414},
    {0x1C82, 0x041E}, {0x1C83, 0x0421}, {0x1C84, 0x0422}, {0x1C85, 0x0422}, {0x1C86, 0x042A}, {0x1C87, 0x0462},
    {0x1C88, 0xA64A}, {0x1E9B, 0x1E60}, {0x1FBE, 0x0399},
};

std::optional<char32_t> one_way_upper(char32_t c) {
    for (const auto& [from, to] : kOneWayUpper)
        if (from == c) return to;
    return std::nullopt;
}

// Letters whose full upper case is two code points (a letter and capital iota) although the
// system's table gives them one: they stay as they are, as a name's key keeps them.
bool upper_is_longer(char32_t c) {
    return (c >= 0x1F80 && c <= 0x1F87) || (c >= 0x1F90 && c <= 0x1F97) || (c >= 0x1FA0 && c <= 0x1FA7) ||
           c == 0x1FB3 || c == 0x1FC3 || c == 0x1FF3;
}

std::wstring composed(const std::wstring& text) {
    if (text.empty()) return text;
    for (int size = static_cast<int>(text.size()) * 2 + 8; size < 1 << 24; size *= 2) {
        std::wstring out(static_cast<std::size_t>(size), L'\0');
        const int length = NormalizeString(NormalizationC, text.data(), static_cast<int>(text.size()), out.data(),
                                           size);
        if (length > 0) {
            out.resize(static_cast<std::size_t>(length));
            return out;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
    return text;  // text the system cannot normalise is taken as it is
}

// Windows drops trailing dots and blanks from a name, so "a.exe." is "a.exe" there.
std::wstring_view without_trailing_dots(std::wstring_view name) {
    const auto last = name.find_last_not_of(L". ");
    return last == std::wstring_view::npos ? name : name.substr(0, last + 1);
}

bool is_letter(wchar_t c) {
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE1, &c, 1, &type) && (type & C1_ALPHA);
}

}  // namespace

std::string valid_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) win32::append_utf8(out, win32::next_code_point(bytes, at));
    return out;
}

// The system's lower-case table gives the simple mappings; the two context-free and
// contextual rules of the full mapping that it lacks are applied here.
std::string lower_text(std::string_view text) {
    const std::wstring wide = win32::to_wide(text);
    if (wide.empty()) return {};
    std::wstring lower(wide.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()),
                                     lower.data(), static_cast<int>(lower.size()), nullptr, nullptr, 0);
    if (length != static_cast<int>(wide.size())) lower = wide;

    std::wstring full;
    full.reserve(lower.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == kDottedCapitalI) {
            full += L"i\u0307";
        } else if (wide[i] == kCapitalSigma) {
            const bool after_letter = i > 0 && is_letter(wide[i - 1]);
            const bool before_letter = i + 1 < wide.size() && is_letter(wide[i + 1]);
            full.push_back(after_letter && !before_letter ? kFinalSigma : lower[i]);
        } else {
            full.push_back(lower[i]);
        }
    }
    return win32::from_wide(full);
}

// Each code point (a surrogate pair as one) through the invariant upper-case table.
std::string file_name_key(std::string_view name) {
    const std::wstring normal = composed(win32::to_wide(name));
    const std::wstring_view kept = without_trailing_dots(normal);
    std::wstring key;
    key.reserve(kept.size());
    for (std::size_t at = 0; at < kept.size();) {
        const bool pair = at + 1 < kept.size() && IS_HIGH_SURROGATE(kept[at]) && IS_LOW_SURROGATE(kept[at + 1]);
        const int units = pair ? 2 : 1;
        const char32_t c = pair ? 0x10000 + ((char32_t(kept[at]) - 0xD800) << 10) + (char32_t(kept[at + 1]) - 0xDC00)
                                : char32_t(kept[at]);
        if (const auto mapped = one_way_upper(c)) {
            key.push_back(static_cast<wchar_t>(*mapped));  // all in the first plane
            at += static_cast<std::size_t>(units);
            continue;
        }
        wchar_t upper[4] = {};
        const int length = upper_is_longer(c) ? 0
                                              : LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, kept.data() + at,
                                                              units, upper, 4, nullptr, nullptr, 0);
        const bool one = length == 1 || (length == 2 && IS_HIGH_SURROGATE(upper[0]) && IS_LOW_SURROGATE(upper[1]));
        key.append(one ? std::wstring_view(upper, static_cast<std::size_t>(length)) : kept.substr(at, units));
        at += static_cast<std::size_t>(units);
    }
    return win32::from_wide(key);
}

}  // namespace korvelin::platform
