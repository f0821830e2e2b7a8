#pragma once
// Text conversions for names that come from the file system.

#include <string>
#include <string_view>

namespace korvelin::platform {

/// The bytes as well-formed UTF-8, each invalid sequence becoming U+FFFD.
std::string valid_text(std::string_view bytes);

/// Full Unicode lower-case mapping of UTF-8 text (invalid sequences become U+FFFD first).
std::string lower_text(std::string_view text);

/// ASCII-only case-insensitive equality (extensions).
bool equals_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace korvelin::platform
