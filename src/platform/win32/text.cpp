#include "platform/text.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace korvelin::platform {
namespace {

constexpr wchar_t kCapitalSigma = 0x03A3;
constexpr wchar_t kFinalSigma = 0x03C2;
constexpr wchar_t kDottedCapitalI = 0x0130;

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

}  // namespace korvelin::platform
