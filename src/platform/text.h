#pragma once
// Text conversions for names that come from the file system.

#include <string>
#include <string_view>

namespace korvelin::platform {

/// The bytes as well-formed UTF-8, each invalid sequence becoming U+FFFD.
std::string valid_text(std::string_view bytes);

/// Full Unicode lower-case mapping of UTF-8 text (invalid sequences become U+FFFD first).
std::string lower_text(std::string_view text);

/// One key for every spelling of a file name (one path piece) that a folder may take for the same
/// file, as folders that fold case or normalise names do (every Windows folder, some Linux ones):
/// invalid sequences become U+FFFD, the text is put in NFC, trailing "." and " " are dropped
/// (unless nothing would be left) and each code point becomes its upper case where that is one
/// code point, without locale or context. Two names are one file's when their keys are equal.
std::string file_name_key(std::string_view name);

/// ASCII-only case-insensitive equality (extensions).
bool equals_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace korvelin::platform
