#pragma once
// install_product: runs a downloaded installer, waiting for its exit code when asked.

#include <optional>
#include <string>
#include <vector>

#include "commands/context.h"
#include "commands/records.h"

namespace korvelin::commands {

CommandResult install_product(Context& ctx, const std::optional<std::string>& product_id,
                              const std::string& installer_path, const std::optional<std::vector<std::string>>& args,
                              std::optional<bool> wait);

}  // namespace korvelin::commands
