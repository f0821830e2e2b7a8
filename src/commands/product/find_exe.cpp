/*
 * Probes a fixed list of candidate paths with the caller's `exists` predicate and returns the
 * first hit, so the search itself never touches the file system.
 */
#include "commands/product/find_exe.h"

#include "commands/product/exe_candidates.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace korvelin::commands {

std::string find_installed_exe_in(const std::vector<std::string>& roots, const std::string& exe_name,
                                  const std::function<bool(const std::string&)>& exists) {
    if (exe_name.empty()) return "";
    const std::string lower = platform::lower_text(exe_name);
    std::vector<std::string> names;
    // For "App.exe" the names tried are "app.exe" and then "app.exe.exe"; for "App" the only name
    // is "app.exe".
    if (lower.ends_with(".exe")) names.push_back(lower);
    names.push_back(lower + ".exe");
    const std::string stem = exe_stem(exe_name);
    for (const auto& root : roots) {
        const std::string folders[] = {root, platform::join_path(root, stem),
                                       platform::join_path(platform::join_path(root, "Programs"), stem)};
        // Every name is tried in one folder before the next folder, and every folder of a root
        // before the next root.
        for (const auto& folder : folders)
            for (const auto& name : names)
                if (std::string path = platform::join_path(folder, name); exists(path))
                    return platform::valid_text(path);
    }
    return "";
}

}  // namespace korvelin::commands
