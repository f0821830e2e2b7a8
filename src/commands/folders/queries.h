#pragma once
// Installed-product queries.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/context.h"

namespace korvelin::commands {

bool is_installed(Context& ctx, const std::string& install_dir);
std::string get_installed_version(Context& ctx, const std::string& install_dir,
                                  const std::optional<std::string>& executable);
std::string find_installed_exe(Context& ctx, const std::string& exe_name);
/// Size of the downloads folder in whole MiB.
std::uint64_t downloads_dir_size(Context& ctx);

}  // namespace korvelin::commands
