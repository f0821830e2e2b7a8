#pragma once
// The user's desktop folders and the shortcut files on them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "env.h"

namespace korvelin::platform {

/// Extension of a shortcut file, without the dot, compared without regard to ASCII case
/// ("desktop" for desktop entries, "lnk" for shell links).
std::string_view shortcut_extension();

/// The desktop folders in search order (the user's first, then a shared one where the system
/// has it), each only when it exists. Folders are named from `env` (so callers can give their
/// own); the system's own lookup stands in only for the real process environment.
std::vector<std::string> desktop_folders(const Env& env);

/// No shortcut is larger: a bigger file is not read.
inline constexpr std::uint64_t kLargestShortcut = 1024 * 1024;

/// The target path of a shortcut file as stored in it (nothing expanded). None when the file
/// cannot be read, is no regular file or is larger than kLargestShortcut, or when the shortcut
/// points at something that is not a file-system path.
std::optional<std::string> read_shortcut_target(const std::string& shortcut_path);

}  // namespace korvelin::platform
