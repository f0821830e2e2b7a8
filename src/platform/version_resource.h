#pragma once
// The file version of a program, as its version resource states it.

#include <cstdint>
#include <optional>
#include <string>

namespace korvelin::platform {

/// The two 32-bit file-version words of the fixed file information (never the product version).
struct FileVersion {
    std::uint32_t ms = 0;
    std::uint32_t ls = 0;
};

/// The file version of the file at `path`; none when it has no version resource, the resource
/// cannot be read, or its fixed information lacks the signature 0xFEEF04BD.
std::optional<FileVersion> read_file_version(const std::string& path);

/// "a.b.c.d" from the four 16-bit parts, high to low, in decimal.
std::string version_text(const FileVersion& version);

}  // namespace korvelin::platform
