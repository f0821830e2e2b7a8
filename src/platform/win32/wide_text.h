#pragma once
// UTF-8 text of the platform interface <-> UTF-16 of the Windows API.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvelin::platform::win32 {

/// Decodes one code point at `at` and moves past it; an ill-formed sequence gives U+FFFD and
/// moves past its maximal well-formed prefix (at least one byte).
char32_t next_code_point(std::string_view utf8, std::size_t& at);

void append_utf8(std::string& out, char32_t code_point);

/// UTF-16 of UTF-8 text, each ill-formed sequence becoming U+FFFD.
std::wstring to_wide(std::string_view utf8);

/// UTF-8 of UTF-16 text, each unpaired surrogate becoming U+FFFD.
std::string from_wide(std::wstring_view utf16);

/// Whether the UTF-16 text holds no unpaired surrogate.
bool is_valid_wide(std::wstring_view utf16);

}  // namespace korvelin::platform::win32
