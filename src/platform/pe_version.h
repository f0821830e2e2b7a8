#pragma once
// Our own reader of the version resource of a PE file (Windows executables and libraries).
// It reads untrusted files: every offset and size is checked against the file's length, only
// fixed-size records are read, and nothing is allocated from a size found in the file.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/version_resource.h"

namespace korvelin::platform {

/// Random access to the bytes of a file: fills `out` from `offset`, answering false when the
/// range does not lie wholly inside the file.
using ByteReader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

/// The file version from the fixed file information of the first language of the version
/// resource (type 16, name 1; the language-neutral one when present).
std::optional<FileVersion> pe_file_version(const ByteReader& read, std::uint64_t file_size);

/// The same over bytes in memory.
std::optional<FileVersion> pe_file_version(std::span<const std::uint8_t> bytes);

/// The same over a file on disk; none when it cannot be opened.
std::optional<FileVersion> pe_file_version_of_file(const std::string& path);

}  // namespace korvelin::platform
