/*
 * Answers each query with a fixed value whatever its arguments: not installed, an empty version,
 * an empty executable path and a size of zero.
 */
#include "commands/product/queries.h"

namespace korvelin::commands {

bool is_installed(Context&, const std::string&) { return false; }
std::string get_installed_version(Context&, const std::string&, const std::optional<std::string>&) { return ""; }
std::string find_installed_exe(Context&, const std::string&) { return ""; }
std::uint64_t downloads_dir_size(Context&) { return 0; }

}  // namespace korvelin::commands
