#pragma once
// What OutputFile and StagedFile do the same way to the open file they hold.

#include <cstddef>

#include "result.h"

namespace korvelin::platform {

/// Writes all `size` bytes to the open file `fd`, again after an interrupted write.
Status write_all(int fd, const void* data, std::size_t size);
/// Adds the owner's execute bit to the open file `fd`.
Status add_owner_execute(int fd);

}  // namespace korvelin::platform
