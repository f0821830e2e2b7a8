#pragma once
// What the system itself says of a path before anything acts on it: whether it can take the
// path at all, and whether another file system is mounted at the folder it names.

#include <string>

#include "result.h"

namespace korvelin::platform {

/// Fails with the system's own error text when the path, or one of its components, is longer
/// than the system accepts.
Status path_fits(const std::string& path);

/// Whether the path names a folder where a file system is mounted, links followed; the root of
/// the whole system (or of a drive) is none.
bool is_mount_point(const std::string& path);

}  // namespace korvelin::platform
