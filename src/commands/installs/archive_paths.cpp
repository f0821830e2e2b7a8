/*
 * Splits archive entry names into paths below the install folder: common_archive_root finds one
 * top folder shared by all entries, and entry_path removes it from each name and splits the rest,
 * marking any name that could leave the folder as suspicious.
 */
#include "commands/installs/archive_paths.h"

namespace korvelin::commands {
namespace {

bool is_any_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> common_archive_root(const std::vector<std::optional<std::string>>& names) {
    std::optional<std::string> candidate;
    for (const auto& name : names) {
        if (!name) return std::nullopt;
        if (name->starts_with("__MACOSX/")) continue;
        if (!candidate) {
            // The first counted name decides the candidate: "Game/a.exe" gives "Game/"; a name
            // with no "/", such as "a.txt", gives "a.txt/", which every later name must then begin
            // with.
            const std::string_view first = std::string_view(*name).substr(0, name->find('/'));
            if (first.empty()) return std::nullopt;
            candidate = std::string(first) + "/";
        } else if (!name->starts_with(*candidate)) {
            return std::nullopt;
        }
    }
    // The size counts skipped "__MACOSX/" entries too, so {"__MACOSX/x", "Game/a"} still yields
    // "Game/".
    if (candidate && names.size() > 1) return candidate;
    return std::nullopt;
}

bool is_folder_entry(std::string_view name) { return !name.empty() && is_any_separator(name.back()); }

EntryPath entry_path(std::string_view name, const std::optional<std::string>& root) {
    std::string_view relative = name;
    if (root && relative.starts_with(*root)) relative.remove_prefix(root->size());
    if (relative.empty()) return {};

    // With root "Game/", "Game/./bin//run.exe" gives the components "bin" and "run.exe": empty and
    // "." components are dropped.
    EntryPath path{EntryPath::Kind::target, {}};
    const auto suspicious = [] { return EntryPath{EntryPath::Kind::suspicious, {}}; };
    if (is_any_separator(relative.front())) return suspicious();
    std::size_t i = 0;
    while (i < relative.size()) {
        std::size_t end = i;
        while (end < relative.size() && !is_any_separator(relative[end])) ++end;
        const std::string_view component = relative.substr(i, end - i);
        // A drive prefix anywhere ("./C:x", "a/C:x") would replace the whole path when joined.
        const bool drive = component.size() >= 2 && is_ascii_letter(component[0]) && component[1] == ':';
        if (component == ".." || drive) return suspicious();
        if (!component.empty() && component != ".") path.components.emplace_back(component);
        i = end + 1;
    }
    return path;
}

}  // namespace korvelin::commands
