#pragma once
// Text rules for the entry names of a portable archive.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvelin::commands {

/// The one top folder ("Name/") that every entry but "__MACOSX/" ones begins with, when the
/// archive holds more than one entry in all. `names` are in central-directory order; a name
/// that could not be read (none) gives no root.
std::optional<std::string> common_archive_root(const std::vector<std::optional<std::string>>& names);

/// Whether an entry name denotes a folder (ends with "/" or "\").
bool is_folder_entry(std::string_view name);

struct EntryPath {
    enum class Kind {
        skip,        // empty once the root is removed: nothing to write
        suspicious,  // would leave the install folder
        target,      // `components` below the install folder
    };
    Kind kind = Kind::skip;
    std::vector<std::string> components;
};

/// Where an entry goes below the install folder: the root removed when the name begins with it,
/// "/" and "\" both separating, "." dropped; "..", a leading separator (also a network prefix), or
/// a drive prefix on any component make it suspicious.
EntryPath entry_path(std::string_view name, const std::optional<std::string>& root);

}  // namespace korvelin::commands
