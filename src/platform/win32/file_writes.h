#pragma once
// What OutputFile and StagedFile do the same way to the open file they hold.

#include <cstddef>
#include <cstdint>

#include "result.h"

namespace korvelin::platform::win32 {

/// Writes all `size` bytes to the open file `handle` (a HANDLE), in pieces WriteFile takes.
Status write_all(std::intptr_t handle, const void* data, std::size_t size);

}  // namespace korvelin::platform::win32
