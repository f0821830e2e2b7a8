#pragma once
// Where the launcher log lives on this system, and how a line is appended to it.

#include <cstdio>
#include <filesystem>
#include <optional>

#include "env.h"

namespace korvelin::platform {

/// The folder of the launcher log; none when the environment names no place for it.
std::optional<std::filesystem::path> log_folder(const Env& env);

/// The file opened for appending, created when missing, with reading, writing and deletion
/// left open to other openers; null when it cannot be opened.
std::FILE* open_for_append(const std::filesystem::path& file);

}  // namespace korvelin::platform
