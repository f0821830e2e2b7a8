#pragma once
// Reads of files whose size nobody promised: never more than a bound, never from a pipe or a
// device (the open does not wait for a peer).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "result.h"

namespace korvelin::platform {

/// The whole content of a regular file of at most `limit` bytes. A larger file fails without
/// being read, as anything that is not a regular file does.
Result<std::string> read_file_up_to(const std::string& path, std::uint64_t limit, FinalLink link = FinalLink::follow);

struct FileTail {
    std::string bytes;   // the file's last bytes
    bool whole = false;  // they start at the file's start
};

/// An end of a regular file, read backwards from the end in pieces until it holds `line_feeds`
/// line feeds before the file's last byte, the file's start is reached, or it holds `limit`
/// bytes, whichever comes first.
Result<FileTail> read_tail_lines(const std::string& path, std::size_t line_feeds, std::size_t limit,
                                 FinalLink link = FinalLink::follow);

}  // namespace korvelin::platform
