/*
 * Declares the two commands. One removes a product's shortcuts and its install folder; the other
 * removes only shortcuts, with an optional folder to select them by.
 */
#pragma once
// Uninstallation and desktop-shortcut removal.

#include <optional>
#include <string>

#include "commands/context.h"
#include "commands/records.h"

namespace korvelin::commands {

CommandResult uninstall_product(Context& ctx, const std::string& install_dir, const std::string& product_name);
CommandResult remove_desktop_shortcuts(Context& ctx, const std::string& product_name,
                                       const std::optional<std::string>& install_dir);

}  // namespace korvelin::commands
