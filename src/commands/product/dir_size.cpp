/*
 * Sums the sizes of all non-folder entries below a folder, recursing into each folder entry. A
 * folder that cannot be listed, or a path that does not exist, counts as 0.
 */
#include "commands/product/dir_size.h"

#include "platform/files.h"
#include "platform/paths.h"

namespace korvelin::commands {

std::uint64_t dir_size(const std::string& folder) {
    const auto entries = platform::list_dir(folder, true);
    if (!entries) return 0;
    std::uint64_t total = 0;
    for (const auto& entry : *entries) {
        if (entry.kind == platform::DirEntry::Kind::folder)
            total += dir_size(platform::join_path(folder, entry.name));
        else
            total += entry.size;
    }
    return total;
}

}  // namespace korvelin::commands
