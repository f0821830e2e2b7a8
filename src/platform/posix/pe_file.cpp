#include "platform/files.h"
#include "platform/pe_version.h"

namespace korvelin::platform {

std::optional<FileVersion> pe_file_version_of_file(const std::string& path) {
    // A regular file only: a pipe or a device where a program should be has no version.
    auto file = InputFile::open(path);
    if (!file) return std::nullopt;
    const auto size = file.value().size();
    if (!size) return std::nullopt;
    const InputFile& input = file.value();
    ByteReader read = [&input](std::uint64_t offset, std::span<std::uint8_t> out) {
        const auto got = input.read_at(offset, out.data(), out.size());
        return got && got.value() == out.size();
    };
    return pe_file_version(read, size.value());
}

}  // namespace korvelin::platform
