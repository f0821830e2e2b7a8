#pragma once
// How this backend reads a folder listing's entry.

#include <windows.h>

#include "platform/files.h"

namespace korvelin::platform::win32 {

/// The name-surrogate bit of a reparse tag: symbolic links, junctions, mount points.
inline constexpr DWORD kNameSurrogateBit = 0x20000000;

/// The entry's kind from the listing's own data: a folder unless it is a name-surrogate link;
/// any other reparse point (a placeholder, a deduplicated file) keeps its plain kind.
DirEntry::Kind kind_of_find_data(const WIN32_FIND_DATAW& data);

/// nFileSizeHigh x 2^32 + nFileSizeLow.
std::uint64_t size_of_find_data(const WIN32_FIND_DATAW& data);

}  // namespace korvelin::platform::win32
