#pragma once
// Path text rules of the product commands.

#include <string>
#include <string_view>
#include <vector>

namespace korvelin::commands {

/// A path as its components: "\" and "/" both separate; repeated and trailing separators and
/// "." components after the first are dropped; ".." stays; a drive letter is kept lower-cased.
struct PathParts {
    std::string prefix;  // "c:" for a drive, "\\server\share" for a network share, else empty
    bool rooted = false;
    std::vector<std::string> components;
    bool operator==(const PathParts&) const = default;
};

PathParts path_parts(std::string_view path);

/// Whether two paths name the same place by their components (no case folding but the drive
/// letter's, nothing resolved, nothing read from the disk).
bool same_place(std::string_view a, std::string_view b);

}  // namespace korvelin::commands
