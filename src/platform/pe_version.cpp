/*
 * Reads a PE file's file version from its version resource without trusting any value in the file.
 * load_sections checks the MZ and PE headers, takes the resource directory's RVA and copies at
 * most 96 section headers. version() then walks the resource tree by type 16, name 1 and the first
 * language, and reads a bounded prefix of the version block. Every read passes Image::read, which
 * bounds it by the file size before the ByteReader is called.
 */
#include "platform/pe_version.h"

#include <array>
#include <cstring>

namespace korvelin::platform {
namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kVersionType = 16;  // RT_VERSION
constexpr std::uint32_t kVersionName = 1;   // VS_VERSION_INFO
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint16_t kMaxSections = 96;            // what the system's loader accepts
constexpr std::uint32_t kMaxDirectoryEntries = 4096;  // bounds the walk of a hostile table

// Little-endian, as PE fields are stored, whatever the host's byte order.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Filled from a 40-byte section header: virtual address at 12, virtual size at 8, raw size at 16,
// raw offset at 20.
struct Section {
    std::uint32_t virtual_address, virtual_size, raw_size, raw_offset;
};

class Image {
public:
    Image(const ByteReader& read, std::uint64_t size) : read_(read), size_(size) {}

    bool read(std::uint64_t offset, void* out, std::size_t length) const {
        // Written as length > size_ - offset so offset + length cannot overflow; e.g. size_ 100,
        // offset 90, length 20 fails because 20 > 10.
        if (offset > size_ || length > size_ - offset) return false;
        return read_(offset, std::span<std::uint8_t>(static_cast<std::uint8_t*>(out), length));
    }

    bool load_sections() {
        std::uint8_t dos[64];
        if (!read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
        // The offset of the PE header is the 32-bit word at 0x3C of the 64-byte DOS header.
        const std::uint64_t pe = u32(dos + 0x3C);
        std::uint8_t header[24];
        if (!read(pe, header, sizeof header) || std::memcmp(header, "PE\0\0", 4) != 0) return false;
        const std::uint16_t sections = u16(header + 6);
        const std::uint16_t optional_size = u16(header + 20);
        const std::uint64_t optional = pe + 24;

        std::uint8_t magic[2];
        if (!read(optional, magic, 2)) return false;
        std::uint64_t count_at, directories_at;
        // 0x10b is PE32 and 0x20b is PE32+; in PE32+ the directory count and array sit 16 bytes
        // later.
        if (u16(magic) == 0x10b) {
            count_at = 92;
            directories_at = 96;
        } else if (u16(magic) == 0x20b) {
            count_at = 108;
            directories_at = 112;
        } else {
            return false;
        }
        // The resource table is data directory 2, each entry 8 bytes, and it must end within the
        // declared optional header size.
        const std::uint64_t resource_entry = directories_at + 2 * 8;
        if (resource_entry + 8 > optional_size) return false;
        std::uint8_t count[4], entry[8];
        if (!read(optional + count_at, count, 4) || u32(count) <= 2) return false;
        if (!read(optional + resource_entry, entry, 8)) return false;
        resource_rva_ = u32(entry);
        if (resource_rva_ == 0) return false;

        // kMaxSections also sizes sections_, so the loop below never writes past the array.
        if (sections == 0 || sections > kMaxSections) return false;
        // The section table starts at the optional header's declared size, not at a fixed offset.
        const std::uint64_t table = optional + optional_size;
        for (std::uint16_t i = 0; i < sections; ++i) {
            std::uint8_t raw[40];
            if (!read(table + std::uint64_t{i} * 40, raw, sizeof raw)) return false;
            sections_[section_count_++] = Section{u32(raw + 12), u32(raw + 8), u32(raw + 16), u32(raw + 20)};
        }
        return true;
    }

    // Reads `length` bytes at a virtual address; they must lie in one section's file data.
    bool read_rva(std::uint64_t rva, void* out, std::size_t length) const {
        for (std::size_t i = 0; i < section_count_; ++i) {
            const Section& s = sections_[i];
            if (rva < s.virtual_address) continue;
            const std::uint64_t into = rva - s.virtual_address;
            // Only file data counts: an address inside the section's virtual size but past its raw
            // size is skipped.
            if (into >= s.raw_size || length > s.raw_size - into) continue;
            return read(std::uint64_t{s.raw_offset} + into, out, length);
        }
        return false;
    }

    // The entry of a resource directory (at `offset` from the resource root) with the given id,
    // or the language-neutral / first entry when `id` is none. Answers its OffsetToData word.
    std::optional<std::uint32_t> find_entry(std::uint32_t offset, std::optional<std::uint32_t> id) const {
        std::uint8_t directory[16];
        if (!read_rva(std::uint64_t{resource_rva_} + offset, directory, sizeof directory)) return std::nullopt;
        // Named entries come first, then id entries; an id matches only in the id part and only
        // when its name word lacks the high bit.
        const std::uint32_t named = u16(directory + 12);
        const std::uint32_t ids = u16(directory + 14);
        if (named + ids > kMaxDirectoryEntries) return std::nullopt;
        std::optional<std::uint32_t> first;
        for (std::uint32_t i = 0; i < named + ids; ++i) {
            std::uint8_t entry[8];
            const std::uint64_t at = std::uint64_t{resource_rva_} + offset + 16 + std::uint64_t{i} * 8;
            if (!read_rva(at, entry, sizeof entry)) return std::nullopt;
            const std::uint32_t name = u32(entry);
            const std::uint32_t data = u32(entry + 4);
            if (id) {
                if (i >= named && !(name & kHighBit) && name == *id) return data;
                continue;
            }
            // With no id asked, language 0 wins; otherwise the first entry of any kind is
            // answered.
            if (i >= named && !(name & kHighBit) && name == 0) return data;
            if (!first) first = data;
        }
        return id ? std::nullopt : first;
    }

    std::optional<FileVersion> version() const {
        const auto type = find_entry(0, kVersionType);
        // A set high bit marks a subdirectory: the type and name levels must be directories, the
        // language level a data entry.
        if (!type || !(*type & kHighBit)) return std::nullopt;
        const auto name = find_entry(*type & ~kHighBit, kVersionName);
        if (!name || !(*name & kHighBit)) return std::nullopt;
        const auto language = find_entry(*name & ~kHighBit, std::nullopt);
        if (!language || (*language & kHighBit)) return std::nullopt;

        std::uint8_t data_entry[16];
        if (!read_rva(std::uint64_t{resource_rva_} + *language, data_entry, sizeof data_entry)) return std::nullopt;
        // The block's RVA is read through read_rva directly, not offset by the resource root.
        const std::uint32_t block_rva = u32(data_entry);
        const std::uint32_t block_size = u32(data_entry + 4);

        // VS_VERSIONINFO: three 16-bit words, the zero-terminated UTF-16 key, padding to 32
        // bits, then the fixed file information. Only a bounded prefix is ever read.
        std::array<std::uint8_t, 160> block{};
        const std::size_t want = block_size < block.size() ? block_size : block.size();
        if (want < 6 || !read_rva(block_rva, block.data(), want)) return std::nullopt;
        // Skips the three leading words, then the UTF-16 key up to and including its zero word.
        std::size_t at = 6;
        for (;;) {
            if (at + 2 > want) return std::nullopt;
            const bool end = u16(block.data() + at) == 0;
            at += 2;
            if (end) break;
        }
        // Rounds up to a multiple of 4: 38 becomes 40, 40 stays 40.
        at = (at + 3) & ~std::size_t{3};
        // The value-length word at offset 2 must be non-zero, and the 16 bytes up to the version
        // words must lie within what was read.
        if (u16(block.data() + 2) == 0 || at + 16 > want) return std::nullopt;
        if (u32(block.data() + at) != kFixedInfoSignature) return std::nullopt;
        // Offsets 8 and 12 of the fixed information hold the most and least significant halves of
        // the file version.
        return FileVersion{u32(block.data() + at + 8), u32(block.data() + at + 12)};
    }

private:
    const ByteReader& read_;
    std::uint64_t size_;
    std::uint32_t resource_rva_ = 0;
    std::array<Section, kMaxSections> sections_{};
    std::size_t section_count_ = 0;
};

}  // namespace

std::optional<FileVersion> pe_file_version(const ByteReader& read, std::uint64_t file_size) {
    Image image(read, file_size);
    if (!image.load_sections()) return std::nullopt;
    return image.version();
}

std::optional<FileVersion> pe_file_version(std::span<const std::uint8_t> bytes) {
    // The lambda holds the span (pointer and length), not a copy of the bytes, and bounds each
    // read as Image::read does.
    ByteReader read = [bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
        if (!out.empty()) std::memcpy(out.data(), bytes.data() + offset, out.size());
        return true;
    };
    return pe_file_version(read, bytes.size());
}

}  // namespace korvelin::platform
