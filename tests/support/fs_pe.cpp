/*
 * Builds a one-section PE image in memory. It holds a DOS header pointing to the PE header, a file
 * header, an optional header of the chosen width, and a .rsrc section whose raw data starts at
 * 0x200 and maps to RVA 0x1000. With a version resource, the section holds a three-level resource
 * directory leading to a data entry and a VS_VERSIONINFO block whose fixed file info comes from
 * the spec. put16 and put32 write little-endian values into the zero-filled buffer. The optional
 * layout reports field offsets that a test can overwrite.
 */
#include "support/fs_pe.h"

#include <string_view>

namespace korvelin::test {
namespace {

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> build_pe(const PeSpec& spec, PeLayout* layout) {
    constexpr std::size_t pe = 0x40, raw = 0x200;
    constexpr std::uint32_t rva = 0x1000;
    const std::size_t optional_size = spec.pe32_plus ? 240 : 224;
    // 0x400 bytes: headers in the first 0x200 and section data in the next 0x200.
    std::vector<std::uint8_t> b(raw + 0x200, 0);
    b[0] = 'M';
    b[1] = 'Z';
    // Offset 0x3C holds where the PE signature starts, here 0x40.
    put32(b, 0x3C, pe);
    b[pe] = 'P';
    b[pe + 1] = 'E';
    put16(b, pe + 4, spec.pe32_plus ? 0x8664 : 0x14c);
    put16(b, pe + 6, 1);
    put16(b, pe + 20, static_cast<std::uint32_t>(optional_size));
    const std::size_t opt = pe + 24;
    put16(b, opt, spec.pe32_plus ? 0x20b : 0x10b);
    // In the wider PE32+ optional header, the directory count and the directories sit 16 bytes
    // further in.
    const std::size_t count_at = spec.pe32_plus ? 108 : 92, dirs = spec.pe32_plus ? 112 : 96;
    put32(b, opt + count_at, 16);
    if (spec.with_version) {
        // dirs+16 is the third 8-byte directory entry, the resource table; it points at the
        // section's RVA with a size of 0x100.
        put32(b, opt + dirs + 16, rva);
        put32(b, opt + dirs + 20, 0x100);
    }
    const std::size_t section = opt + optional_size;
    const char name[] = ".rsrc";
    for (std::size_t i = 0; i < 5; ++i) b[section + i] = static_cast<std::uint8_t>(name[i]);
    put32(b, section + 8, 0x200);
    put32(b, section + 12, rva);
    put32(b, section + 16, 0x200);
    put32(b, section + 20, raw);
    if (!spec.with_version) return b;

    // Type 16 -> name 1 -> one language -> data entry -> VS_VERSIONINFO.
    put16(b, raw + 14, 1);
    put32(b, raw + 16, 16);
    // With the high bit set, the entry points to a subdirectory at offset 0x18 within the section
    // rather than to data.
    put32(b, raw + 20, 0x80000000u | 0x18);
    put16(b, raw + 0x18 + 14, 1);
    put32(b, raw + 0x18 + 16, 1);
    put32(b, raw + 0x18 + 20, 0x80000000u | 0x30);
    put16(b, raw + 0x30 + 14, 1);
    put32(b, raw + 0x30 + 16, spec.language);
    // With the high bit clear, offset 0x48 is a data entry whose RVA and size follow.
    put32(b, raw + 0x30 + 20, 0x48);
    const std::size_t block = 0x58;
    // 40 bytes of header and padded key plus 52 bytes of fixed info gives 92.
    const std::size_t block_size = 40 + 52;
    put32(b, raw + 0x48, rva + block);
    put32(b, raw + 0x48 + 4, block_size);
    put16(b, raw + block, block_size);
    put16(b, raw + block + 2, 52);
    constexpr std::string_view key = "VS_VERSION_INFO";
    // The key is written in UTF-16, 15 characters from offset 6 ending at 36. With its terminator
    // and padding to a 4-byte boundary, the fixed info starts at 40.
    for (std::size_t i = 0; i < key.size(); ++i) put16(b, raw + block + 6 + 2 * i, key[i]);
    const std::size_t fixed = raw + block + 40;
    put32(b, fixed, spec.signature);
    put32(b, fixed + 4, 0x00010000);
    put32(b, fixed + 8, spec.file_ms);
    put32(b, fixed + 12, spec.file_ls);
    put32(b, fixed + 16, spec.product_ms);
    put32(b, fixed + 20, spec.product_ls);
    // This is never filled when with_version is false, because that case returned earlier.
    if (layout) *layout = PeLayout{raw + 0x48 + 4, section + 16, fixed};
    return b;
}

}  // namespace korvelin::test
