#pragma once
// The running program itself.

#include <optional>
#include <string>
#include <vector>

namespace korvelin::platform {

/// Full path of the program's own executable, none when it cannot be read.
std::optional<std::string> own_executable_path();

/// The program's command-line arguments as UTF-8 text, its own name first. `argc` and `argv`
/// are main's; a system that hands main its arguments in another encoding reads them anew.
std::vector<std::string> own_arguments(int argc, char** argv);

/// The working folder, empty when it cannot be read.
std::string working_folder();

}  // namespace korvelin::platform
