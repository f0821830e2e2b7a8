#pragma once
// launch_product: starts a product from its configured or best-ranked executable.

#include <optional>
#include <string>

#include "commands/context.h"
#include "commands/records.h"

namespace korvelin::commands {

CommandResult launch_product(Context& ctx, const std::optional<std::string>& product_id, const std::string& install_dir,
                             const std::optional<std::string>& executable);

}  // namespace korvelin::commands
