/*
 * Lists, in order, the folders where an installed program is looked for: the install root, then
 * the data home and its Programs subfolder, then fixed system folders, ending at the root.
 */
#include "platform/known_folders.h"

#include "platform/folders.h"
#include "platform/paths.h"

namespace korvelin::platform {

std::vector<std::string> installed_exe_search_roots(const Env& env) {
    std::vector<std::string> roots{install_root(env)};
    std::string data_home = env.var("XDG_DATA_HOME").value_or("");
    // A relative XDG_DATA_HOME is dropped as if unset, so only an absolute value is used.
    if (!data_home.starts_with('/')) data_home.clear();
    if (data_home.empty()) {
        // Falls back to HOME/.local/share; with neither variable usable, both data-home entries
        // are left out.
        if (const auto home = home_variable(env)) data_home = join_path(join_path(*home, ".local"), "share");
    }
    if (!data_home.empty()) {
        roots.push_back(data_home);
        roots.push_back(join_path(data_home, "Programs"));
    }
    roots.push_back("/opt");
    roots.push_back("/usr/local");
    roots.push_back("/usr/local");
    roots.push_back("/");
    return roots;
}

}  // namespace korvelin::platform
