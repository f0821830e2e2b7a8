/*
 * Splits path text into a prefix (a drive or a network share), a rooted flag and the remaining
 * components, and compares two paths by equality of those parts; nothing is resolved or read from
 * the disk, so only the text decides.
 */
#include "commands/folders/paths.h"

namespace korvelin::commands {
namespace {

bool is_any_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

PathParts path_parts(std::string_view path) {
    PathParts parts;
    std::size_t i = 0;
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
        // Setting bit 0x20 lower-cases an ASCII letter: 'C' (0x43) becomes 'c' (0x63), so "C:" and
        // "c:" give the same prefix.
        parts.prefix = {static_cast<char>(path[0] | 0x20), ':'};
        i = 2;
    } else if (path.size() > 2 && path[0] == '\\' && path[1] == '\\' && !is_any_separator(path[2])) {
        // \\server\share: the share is part of the prefix.
        std::size_t end = 2;
        // Two pieces, server then share: for "\\srv\share\x" the first stops at index 5 and steps
        // past it to 6, the second stops at 11, giving the prefix "\\srv\share".
        for (int piece = 0; piece < 2 && end < path.size(); ++piece) {
            while (end < path.size() && !is_any_separator(path[end])) ++end;
            if (piece == 0 && end < path.size()) ++end;
        }
        parts.prefix = std::string(path.substr(0, end));
        parts.rooted = true;
        i = end;
    }
    if (i < path.size() && is_any_separator(path[i])) parts.rooted = true;
    while (i < path.size()) {
        while (i < path.size() && is_any_separator(path[i])) ++i;
        if (i >= path.size()) break;
        std::size_t end = i;
        while (end < path.size() && !is_any_separator(path[end])) ++end;
        std::string_view component = path.substr(i, end - i);
        // A "." survives only as the first component of a relative path without prefix, so "a/./b"
        // gives a, b while "./a" gives ".", a.
        const bool leading = parts.components.empty() && !parts.rooted && parts.prefix.empty() && i == 0;
        if (component != "." || leading) parts.components.emplace_back(component);
        i = end;
    }
    return parts;
}

// "C:\a\\b\" and "c:/a/b" both give prefix "c:", rooted, components a and b, so they match.
bool same_place(std::string_view a, std::string_view b) { return path_parts(a) == path_parts(b); }

}  // namespace korvelin::commands
