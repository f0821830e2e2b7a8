#pragma once
// Relocation: moving what an installer placed elsewhere into the product folder.

#include <string>

#include "commands/context.h"
#include "commands/records.h"

namespace korvelin::commands {

CommandResult relocate_dir(Context& ctx, const std::string& from, const std::string& to);
CommandResult move_exe_to_dir(Context& ctx, const std::string& exe_path, const std::string& target_dir);

}  // namespace korvelin::commands
