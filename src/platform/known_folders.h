#pragma once
// Folders where installers commonly put programs, in the order find_installed_exe searches.

#include <optional>
#include <string>
#include <vector>

#include "env.h"

namespace korvelin::platform {

/// The search roots, in order: install_root; the per-user application data folder; the same
/// followed by "Programs"; the system program folders (the Windows build: ProgramFiles,
/// ProgramFiles(x86), "C:\Program Files (x86)"; here "/opt", "/usr/local", "/usr/local", since
/// one folder is searched twice there too); the system drive's root. A root built from an
/// unset or empty variable is left out; nothing else is de-duplicated.
std::vector<std::string> installed_exe_search_roots(const Env& env);

/// The variable that names the user's home folder.
#ifdef _WIN32
inline constexpr const char* kHomeVariable = "USERPROFILE";
#else
inline constexpr const char* kHomeVariable = "HOME";
#endif

/// The home folder that the environment names: none when the variable is unset, empty or a
/// relative path, which would make every folder under it depend on the working folder.
std::optional<std::string> home_variable(const Env& env);

/// The user's home folders: the one the environment names and the account's own from the
/// user database, each when known and an absolute path, without repeats.
std::vector<std::string> home_folders(const Env& env);

}  // namespace korvelin::platform
