/*
 * Handles POSIX path text, where only '/' separates components and names compare byte for byte,
 * without touching the file system.
 */
#include "platform/paths.h"

namespace korvelin::platform {

bool is_separator(char c) { return c == '/'; }

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

// An absolute right side replaces the left: join_path("/x", "/y") is "/y", join_path("/x/", "a")
// is "/x/a", and join_path("", "a") is "a".
std::string join_path(std::string_view left, std::string_view right) {
    if (is_absolute_path(right)) return std::string(right);
    std::string joined(left);
    if (!joined.empty() && !is_separator(joined.back())) joined.push_back('/');
    joined.append(right);
    return joined;
}

namespace {

// The path without trailing separators; a root stays itself.
std::string_view trimmed(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

// Trailing slashes do not count: "/a/b/" gives "b", "name" gives "name", and "/" gives an empty
// name.
std::string_view file_name_of(std::string_view path) {
    path = trimmed(path);
    if (path == "/") return {};
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "/a//b" gives "/a", "/a" gives "/", "a/b" gives "a", and both "a" and "/" give an empty parent.
std::string_view parent_of(std::string_view path) {
    path = trimmed(path);
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos || path == "/") return {};
    std::string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    // An empty prefix means the last slash was the leading one, so the root is returned.
    return parent.empty() ? path.substr(0, 1) : parent;
}

// Names are compared exactly, so case matters.
bool same_entry_name(std::string_view a, std::string_view b) { return a == b; }

}  // namespace korvelin::platform
