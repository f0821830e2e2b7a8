#pragma once
// The per-user base folders of this system: a variable such as XDG_STATE_HOME when it holds an
// absolute path, else a folder under HOME (when that is one).

#include <filesystem>
#include <optional>

#include "env.h"

namespace korvelin::platform {

/// None when neither the variable nor HOME names a folder.
std::optional<std::filesystem::path> base_folder(const Env& env, const char* variable, const char* under_home);

}  // namespace korvelin::platform
