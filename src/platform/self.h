#pragma once
// The running program itself.

#include <optional>
#include <string>

namespace korvelin::platform {

/// Full path of the program's own executable, none when it cannot be read.
std::optional<std::string> own_executable_path();

}  // namespace korvelin::platform
