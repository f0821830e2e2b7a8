#pragma once
// Path joining with this system's rules, and path texts for answers.

#include <string>
#include <string_view>

namespace korvelin::platform {

/// Whether the character separates path components on this system.
bool is_separator(char c);

/// Whether the path stands by itself (an absolute path on this system).
bool is_absolute_path(std::string_view path);

/// `left` and `right` with one separator between them, unless `left` is empty or already ends
/// with a separator; an absolute `right` replaces `left`; an empty `right` leaves `left` ending
/// with a separator.
std::string join_path(std::string_view left, std::string_view right);

/// The last component of a path, trailing separators aside; empty for a root.
std::string_view file_name_of(std::string_view path);

/// Whether two names of entries in one folder name the same entry here (Windows does not tell
/// case apart in file names; this system does).
bool same_entry_name(std::string_view a, std::string_view b);

/// The folder that holds the path's last component; empty when there is none (a root, a bare name).
std::string_view parent_of(std::string_view path);

}  // namespace korvelin::platform
