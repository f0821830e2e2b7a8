#pragma once
// download_product: streams an installer or archive to disk with progress events.

#include <functional>
#include <optional>
#include <string>

#include "commands/context.h"
#include "commands/guard.h"
#include "commands/records.h"

namespace korvelin::commands {

/// Runs on a runtime worker; `done` is called exactly once, from any thread, unless a step after
/// the network answer throws: that goes to `on_throw`, and the transfer is dropped.
void download_product(Context& ctx, std::string product_id, std::string url, std::optional<std::string> target_dir,
                      std::optional<std::string> event, std::function<void(CommandResult)> done, OnThrow on_throw = {});

}  // namespace korvelin::commands
