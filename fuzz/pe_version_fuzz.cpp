// The PE version reader over arbitrary bytes: it must never read outside them, crash or hang.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto version = korvelin::platform::pe_file_version(std::span<const std::uint8_t>(data, size));
    if (version) (void)korvelin::platform::version_text(*version);
    return 0;
}
