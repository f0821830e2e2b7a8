#include "platform/paths.h"
#include "platform/text.h"

namespace korvelin::platform {
namespace {

bool is_drive_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Prefix {
    std::size_t length = 0;   // "C:", "\\server\share", "\\?\C:", "\\.\device"
    bool drive_only = false;  // a plain "C:" without "\\?\" in front
};

// The end of the component that starts at `from` (the next separator or the end).
std::size_t component_end(std::string_view path, std::size_t from) {
    while (from < path.size() && !is_separator(path[from])) ++from;
    return from;
}

Prefix prefix_of(std::string_view path) {
    if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':') return {2, true};
    if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2])) {
        if ((path[2] == '?' || path[2] == '.') && path.size() >= 4 && is_separator(path[3])) {
            // \\?\C:, \\?\UNC\server\share, \\.\device
            if (path.size() >= 6 && is_drive_letter(path[4]) && path[5] == ':') return {6, false};
            std::size_t end = component_end(path, 4);
            if (path.substr(4, end - 4) == "UNC" && end < path.size()) {
                end = component_end(path, end + 1);
                if (end < path.size()) end = component_end(path, end + 1);
            }
            return {end, false};
        }
        std::size_t end = component_end(path, 2);                   // \\server
        if (end < path.size()) end = component_end(path, end + 1);  // \share
        return {end, false};
    }
    return {};
}

bool has_root_after(std::string_view path, const Prefix& prefix) {
    return prefix.length < path.size() && is_separator(path[prefix.length]);
}

// The path without trailing separators, keeping the prefix and its root separator.
std::string_view trimmed(std::string_view path) {
    const Prefix prefix = prefix_of(path);
    const std::size_t keep = prefix.length + (has_root_after(path, prefix) ? 1 : 0);
    while (path.size() > keep && is_separator(path.back())) path.remove_suffix(1);
    return path;
}

}  // namespace

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_absolute_path(std::string_view path) {
    const Prefix prefix = prefix_of(path);
    if (prefix.length == 0) return false;
    return !prefix.drive_only || has_root_after(path, prefix);
}

std::string join_path(std::string_view left, std::string_view right) {
    const Prefix right_prefix = prefix_of(right);
    // A right side with a drive or share of its own stands by itself, even a drive-relative one.
    if (right_prefix.length > 0) return std::string(right);
    if (!right.empty() && is_separator(right.front())) {
        // Rooted without a drive: the left side's drive stays.
        return std::string(left.substr(0, prefix_of(left).length)) + std::string(right);
    }
    std::string joined(left);
    const Prefix left_prefix = prefix_of(left);
    const bool bare_drive = left_prefix.drive_only && left_prefix.length == left.size();
    if (!joined.empty() && !is_separator(joined.back()) && !bare_drive) joined.push_back('\\');
    joined.append(right);
    return joined;
}

std::string_view file_name_of(std::string_view path) {
    path = trimmed(path);
    const Prefix prefix = prefix_of(path);
    std::size_t start = prefix.length;
    for (std::size_t i = prefix.length; i < path.size(); ++i)
        if (is_separator(path[i])) start = i + 1;
    return path.substr(start);
}

std::string_view parent_of(std::string_view path) {
    path = trimmed(path);
    const Prefix prefix = prefix_of(path);
    const bool rooted = has_root_after(path, prefix);
    const std::size_t keep = prefix.length + (rooted ? 1 : 0);
    if (path.size() <= keep) return {};  // a root, a bare drive or an empty path
    std::size_t last = std::string_view::npos;
    for (std::size_t i = keep; i < path.size(); ++i)
        if (is_separator(path[i])) last = i;
    if (last == std::string_view::npos) return path.substr(0, keep);  // "C:\x" -> "C:\", "C:x" -> "C:", "x" -> ""
    std::string_view parent = path.substr(0, last);
    while (parent.size() > keep && is_separator(parent.back())) parent.remove_suffix(1);
    return parent;
}

bool same_entry_name(std::string_view a, std::string_view b) { return lower_text(a) == lower_text(b); }

}  // namespace korvelin::platform
