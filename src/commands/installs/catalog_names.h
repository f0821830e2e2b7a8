#pragma once
// What a catalog's names may name: its executable names one file, and its paths stay inside
// the product's folder. Judged as text, the same on every system: "/" and "\" both separate,
// and a drive ("C:") or a leading separator makes a path stand by itself.

#include <string_view>

namespace korvelin::commands {

/// One plain file name: not empty, not "." or "..", no separator, no drive, no NUL.
bool is_plain_file_name(std::string_view name);

/// A path that, joined to a folder, names a place inside it: not empty, neither rooted nor on
/// a drive, no ".." component, no NUL.
bool stays_inside(std::string_view relative);

}  // namespace korvelin::commands
