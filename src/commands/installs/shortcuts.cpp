#include "commands/installs/shortcuts.h"

#include "commands/installs/exe_candidates.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/self.h"
#include "platform/text.h"

namespace korvelin::commands {
namespace {

std::string trim_trailing(std::string text, char separator) {
    while (!text.empty() && text.back() == separator) text.pop_back();
    return text;
}

// What a shortcut's target (lower-cased, trailing separators trimmed) selects it by.
enum class TargetMatch {
    selected,      // by a folder or the root rule
    by_name_only,  // inside the install root, but no rule of its own selects it
    elsewhere,     // outside the install root: another program's, never taken by its name
};

TargetMatch match_target(const std::string& target_lower, const ShortcutSearch& search,
                         const std::vector<std::string>& folders) {
    const char sep = search.separator;
    const std::string target = trim_trailing(target_lower, sep);
    for (const auto& folder : folders) {
        const std::string folder_trim = trim_trailing(platform::lower_text(folder), sep);
        if (target == folder_trim) return TargetMatch::selected;
        if (target.size() > folder_trim.size() && target.starts_with(folder_trim) && target[folder_trim.size()] == sep)
            return TargetMatch::selected;
    }
    const std::string root = trim_trailing(platform::lower_text(search.install_root), sep);
    const std::string root_prefix = root + sep;
    if (target.starts_with(root_prefix) && target.find(sep, root_prefix.size()) != std::string::npos)
        return TargetMatch::selected;
    return target == root || target.starts_with(root_prefix) ? TargetMatch::by_name_only : TargetMatch::elsewhere;
}

}  // namespace

std::vector<std::string> find_desktop_shortcuts(const ShortcutSearch& search, const std::string& name,
                                                const std::vector<std::string>& folders) {
    const std::string name_lower = platform::lower_text(name);
    std::optional<std::string> self_lower;
    if (search.self_path) self_lower = platform::lower_text(*search.self_path);

    std::vector<std::string> found;
    for (const auto& desktop : search.desktops) {
        const auto entries = platform::list_dir(desktop);
        if (!entries) continue;
        for (const auto& entry : *entries) {
            // A folder, a link or a device of that name is no shortcut file, and could not be deleted as one.
            if (entry.kind != platform::DirEntry::Kind::file) continue;
            const auto extension = extension_of(entry.name);
            if (!extension || !platform::equals_ascii_nocase(*extension, platform::shortcut_extension())) continue;
            const std::string path = platform::join_path(desktop, entry.name);
            auto match = TargetMatch::by_name_only;
            if (const auto target = search.read_target ? search.read_target(path) : std::nullopt) {
                const std::string target_lower = platform::lower_text(*target);
                if (self_lower && target_lower == *self_lower) continue;
                match = match_target(target_lower, search, folders);
            }
            // A shortcut that leads outside the install root belongs to another program, whatever its
            // name: "Go" must not take "Google Chrome" along.
            const bool selected = match == TargetMatch::selected ||
                                  (match == TargetMatch::by_name_only && !name_lower.empty() &&
                                   platform::lower_text(stem_of(entry.name)).find(name_lower) != std::string::npos);
            if (selected) found.push_back(path);
        }
    }
    return found;
}

std::vector<std::string> find_desktop_shortcuts(const Env& env, const std::string& name,
                                                const std::vector<std::string>& folders) {
    ShortcutSearch search;
    search.desktops = platform::desktop_folders(env);
    search.self_path = platform::own_executable_path();
    search.install_root = platform::install_root(env);
    search.separator = platform::kSeparator;
    search.read_target = platform::read_shortcut_target;
    return find_desktop_shortcuts(search, name, folders);
}

}  // namespace korvelin::commands
