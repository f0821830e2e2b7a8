/*
 * Text checks for catalog names: is_plain_file_name accepts a single file name only, and
 * stays_inside accepts a relative path whose components keep it below the folder it is joined to.
 */
#include "commands/installs/catalog_names.h"

namespace korvelin::commands {
namespace {

bool is_any_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || has_drive(name)) return false;
    for (const char c : name)
        if (is_any_separator(c) || c == '\0') return false;
    return true;
}

bool stays_inside(std::string_view relative) {
    if (relative.empty() || is_any_separator(relative.front()) || has_drive(relative)) return false;
    std::size_t start = 0;
    // Running up to size() itself also visits the empty component after a trailing separator:
    // "a/b/" is checked as "a", "b" and "".
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !is_any_separator(relative[end])) ++end;
        const std::string_view component = relative.substr(start, end - start);
        if (component == ".." || component.find('\0') != std::string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace korvelin::commands
