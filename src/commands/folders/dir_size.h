#pragma once
// The total size of a folder tree.

#include <cstdint>
#include <string>

namespace korvelin::commands {

/// Bytes in the folder tree at any depth, from the listings alone: links are counted as themselves
/// and never followed, so a link back up the tree cannot make the walk loop. An unreadable folder
/// adds 0. A few walkers share the folders, each holding no more than three of them open.
std::uint64_t dir_size(const std::string& folder);

}  // namespace korvelin::commands
