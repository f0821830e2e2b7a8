/*
 * Locates an installed product's executable by probing a fixed set of folders under each root. It
 * also checks, as text, whether a given path is one that such probing could have produced.
 */
#include "commands/installs/find_exe.h"

#include "commands/folders/paths.h"
#include "commands/installs/catalog_names.h"
#include "commands/installs/exe_candidates.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace korvelin::commands {

std::string find_installed_exe_in(const std::vector<std::string>& roots, const std::string& exe_name,
                                  const std::function<bool(const std::string&)>& exists) {
    // Joined to a folder, a separator, a drive or ".." would lead the probe out of it, and an
    // absolute name would replace it.
    const std::string stem = exe_stem(exe_name);
    // An empty stem, as from ".exe", skips the stem check; the name itself is still checked.
    if (!is_plain_file_name(exe_name) || (!stem.empty() && !is_plain_file_name(stem))) return "";
    const std::string lower = platform::lower_text(exe_name);
    std::vector<std::string> names;
    // For "Game" the only name is "game.exe". For "Game.exe" the names are "game.exe", then
    // "game.exe.exe", while the stem "Game" keeps its case.
    if (lower.ends_with(".exe")) names.push_back(lower);
    names.push_back(lower + ".exe");
    for (const auto& root : roots) {
        const std::string folders[] = {root, platform::join_path(root, stem),
                                       platform::join_path(platform::join_path(root, "Programs"), stem)};
        for (const auto& folder : folders)
            for (const auto& name : names)
                if (std::string path = platform::join_path(folder, name); exists(path))
                    return platform::valid_text(path);
    }
    return "";
}

bool could_be_found(const std::vector<std::string>& roots, const std::string& path) {
    const std::string_view name = platform::file_name_of(path);
    // The lower-cased form must equal the name, since find_installed_exe_in only probes
    // lower-cased names.
    if (!is_plain_file_name(name) || !name.ends_with(".exe") || platform::lower_text(name) != name) return false;
    const PathParts parts = path_parts(path);
    for (const auto& component : parts.components)
        if (component == "..") return false;
    const std::string folder(platform::parent_of(path));
    const std::string above(platform::parent_of(folder));
    for (const auto& root : roots) {
        if (same_place(folder, root)) return true;
        // A path with no grandparent can match only when its folder is a root itself.
        if (above.empty()) continue;
        if (same_place(above, root) || same_place(above, platform::join_path(root, "Programs"))) return true;
    }
    return false;
}

}  // namespace korvelin::commands
