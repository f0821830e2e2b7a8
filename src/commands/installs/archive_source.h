#pragma once

#include <zip.h>

#include <memory>
#include <string>

#include "result.h"

namespace korvelin::commands {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

/// Opens a ZIP archive for reading. The reader asks for a few KiB at a time, each after a
/// seek; it is served from one large window of the file, so extraction is not made of tens
/// of thousands of system calls. The failure is the user's message.
Result<Archive> open_archive(const std::string& path);

}  // namespace korvelin::commands
