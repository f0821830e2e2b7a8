/*
 * Answers questions about installed products: whether a folder holds a main executable, the
 * version that file reports, where an executable lies among the search roots, and how large the
 * downloads folder is. Each call reads the disk directly.
 */
#include "commands/folders/queries.h"

#include "commands/folders/dir_size.h"
#include "commands/installs/catalog_names.h"
#include "commands/installs/exe_candidates.h"
#include "commands/installs/find_exe.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/version_resource.h"

namespace korvelin::commands {

bool is_installed(Context&, const std::string& install_dir) { return find_main_exe(install_dir).has_value(); }

std::string get_installed_version(Context&, const std::string& install_dir,
                                  const std::optional<std::string>& executable) {
    // The main executable found in the folder wins; the given one is tried only when none is
    // found, stays_inside accepts it and the joined path exists.
    std::optional<std::string> path = find_main_exe(install_dir);
    // Only an executable inside the product is read: one that leads elsewhere counts as missing.
    if (!path && executable && stays_inside(*executable)) {
        std::string joined = platform::join_path(install_dir, *executable);
        if (platform::exists(joined)) path = std::move(joined);
    }
    // No file, or a file without a readable version, gives an empty string rather than a failure.
    if (!path) return "";
    const auto version = platform::read_file_version(*path);
    return version ? platform::version_text(*version) : "";
}

std::string find_installed_exe(Context& ctx, const std::string& exe_name) {
    return find_installed_exe_in(platform::installed_exe_search_roots(ctx.env), exe_name, platform::exists);
}

// Shifting by 20 divides by 1,048,576 and rounds down: 3,500,000 bytes give 3.
std::uint64_t downloads_dir_size(Context& ctx) { return dir_size(platform::downloads_dir(ctx.env)) >> 20; }

}  // namespace korvelin::commands
