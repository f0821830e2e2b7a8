#pragma once
// install_portable: extracts a portable ZIP archive into the product folder.

#include <string>

#include "commands/context.h"
#include "commands/records.h"

namespace korvelin::commands {

CommandResult install_portable(Context& ctx, const std::string& archive_path, const std::string& install_dir);

}  // namespace korvelin::commands
