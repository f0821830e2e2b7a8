#include "commands/installs/archive_end_records.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace korvelin::commands {
namespace {

// Record lengths and the reach of the reader's search for the end record, as the ZIP format
// and the reader fix them.
constexpr std::uint64_t kEndLength = 22;
constexpr std::uint64_t kLocatorLength = 20;
constexpr std::uint64_t kEnd64Length = 56;
constexpr std::uint64_t kHeaderLength = 46;
constexpr std::uint64_t kTailLength = 65535 + kEndLength + kLocatorLength;
constexpr std::uint64_t kPlainMostEntries = 0xFFFF;
constexpr std::size_t kWindow = 1 << 20;

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) { return u16(p) | static_cast<std::uint32_t>(u16(p + 2)) << 16; }
std::uint64_t u64(const unsigned char* p) { return u32(p) | static_cast<std::uint64_t>(u32(p + 4)) << 32; }

/// Bytes of the file read a window at a time, mostly forward.
class Reader {
public:
    explicit Reader(const platform::InputFile& file) : file_(file) {}

    /// The `length` bytes at `offset`; none where the file ends first or cannot be read.
    const unsigned char* at(std::uint64_t offset, std::size_t length) {
        if (offset >= start_ && offset - start_ + length <= window_.size()) return window_.data() + (offset - start_);
        window_.resize(std::max(kWindow, length));
        auto got = file_.read_at(offset, window_.data(), window_.size());
        if (!got) {
            failed_ = true;
            window_.clear();
            return nullptr;
        }
        window_.resize(got.value());
        start_ = offset;
        return window_.size() >= length ? window_.data() : nullptr;
    }
    bool failed() const { return failed_; }

private:
    const platform::InputFile& file_;
    std::vector<unsigned char> window_;
    std::uint64_t start_ = 0;
    bool failed_ = false;
};

/// Whether `count` entry headers follow one another from `offset`, the reader's error if not.
int walk_directory(Reader& reader, std::uint64_t offset, std::uint64_t count) {
    std::uint64_t at = offset;
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char* header = reader.at(at, kHeaderLength);
        if (!header) return reader.failed() ? ZIP_ER_READ : ZIP_ER_INCONS;
        if (std::memcmp(header, "PK\1\2", 4) != 0) return ZIP_ER_NOZIP;
        at += kHeaderLength + u16(header + 28) + u16(header + 30) + u16(header + 32);
    }
    return 0;
}

/// The ZIP64 end record that the locator before the end record at `end` (a file offset) points
/// to, when the reader would take its claim: how many entries and where the directory starts.
struct Claim {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t directory = 0;
};
std::optional<Claim> zip64_claim(Reader& reader, const unsigned char* locator, std::uint64_t locator_at) {
    if (std::memcmp(locator, "PK\6\7", 4) != 0) return std::nullopt;
    const std::uint64_t record_at = u64(locator + 8);
    if (record_at > locator_at || locator_at - record_at < kEnd64Length) return std::nullopt;
    const unsigned char* record = reader.at(record_at, kEnd64Length);
    if (!record || std::memcmp(record, "PK\6\6", 4) != 0) return std::nullopt;
    // Several disks, or two counts that differ, are refused by the reader before it allocates.
    if (u32(record + 16) != 0 || u32(record + 20) != 0 || u64(record + 24) != u64(record + 32)) return std::nullopt;
    const std::uint64_t size = u64(record + 40), offset = u64(record + 48);
    if (offset + size < offset) return std::nullopt;
    return Claim{u64(record + 32), size, offset};
}

}  // namespace

int check_claimed_entries(const platform::InputFile& file, std::uint64_t size) {
    if (size < kEndLength) return 0;
    const std::uint64_t tail_at = size - std::min(size, kTailLength);
    std::vector<unsigned char> tail(static_cast<std::size_t>(size - tail_at));
    auto got = file.read_at(tail_at, tail.data(), tail.size());
    if (!got) return ZIP_ER_READ;
    tail.resize(got.value());
    Reader reader(file);
    // Every end record in the tail is a candidate of the reader's, tried in this order.
    for (std::size_t at = 0; at + kEndLength <= tail.size(); ++at) {
        if (std::memcmp(tail.data() + at, "PK\5\6", 4) != 0 || at < kLocatorLength) continue;
        const auto claim = zip64_claim(reader, tail.data() + at - kLocatorLength, tail_at + at - kLocatorLength);
        if (!claim || claim->entries <= kPlainMostEntries) continue;
        if (claim->entries > claim->size / kHeaderLength) return ZIP_ER_INCONS;
        if (const int error = walk_directory(reader, claim->directory, claim->entries); error != 0) return error;
    }
    return 0;
}

}  // namespace korvelin::commands
