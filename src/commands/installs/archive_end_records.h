#pragma once
// What an archive's ZIP64 end records claim, checked before the ZIP reader believes them.

#include <cstdint>

#include "platform/files.h"

namespace korvelin::commands {

/// The reader makes room for every entry an end record claims before it reads the first one,
/// so a few bytes at the end of a large sparse file could make it allocate gigabytes. Each
/// ZIP64 end record the reader would try that claims more entries than a plain one can hold
/// (65535) must name a central directory that really holds that many entry headers, one after
/// the other, inside the directory's size and before the end record. Reads a window of the
/// file at a time. Zero when nothing claims too much; else the reader's own error code for
/// the archive: ZIP_ER_NOZIP when a header is not there, ZIP_ER_INCONS when the claim cannot
/// fit, ZIP_ER_READ when the file cannot be read.
int check_claimed_entries(const platform::InputFile& file, std::uint64_t size);

}  // namespace korvelin::commands
