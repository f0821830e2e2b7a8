#pragma once
// The fixed folders of the launcher, in this build's mapping of the Windows ones.

#include <filesystem>
#include <optional>
#include <string>

#include "env.h"

namespace korvelin::platform {

/// The native path separator.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

/// The fixed root folder of all products (the Windows build's "C:\KORVELIN").
std::string install_root(const Env& env);
/// install_root joined with "downloads".
std::string downloads_dir(const Env& env);
/// The window-state file, or none when no configuration folder can be named (the Windows build:
/// the roaming application data known folder, not the APPDATA variable).
std::optional<std::string> window_state_file(const Env& env);

}  // namespace korvelin::platform
