// Bounded reads on top of InputFile, the same on every system.

#include "platform/bounded_read.h"

#include <algorithm>

namespace korvelin::platform {

namespace {

// Each backward read takes at most 16 KiB; the earliest piece is shorter when the file's start or
// the byte limit is nearer.
constexpr std::size_t kTailPiece = 16 * 1024;

Failure changed_while_read() { return fail("файл изменился во время чтения"); }

}  // namespace

Result<std::string> read_file_up_to(const std::string& path, std::uint64_t limit, FinalLink link) {
    auto file = InputFile::open(path, link);
    if (!file) return Failure{file.error()};
    const auto size = file.value().size();
    if (!size) return Failure{size.error()};
    // The size is checked before any byte is read, so an oversized file costs no read.
    if (size.value() > limit) return fail("файл больше " + std::to_string(limit) + " байт");
    std::string bytes(static_cast<std::size_t>(size.value()), '\0');
    const auto got = file.value().read_at(0, bytes.data(), bytes.size());
    if (!got) return Failure{got.error()};
    // A file that shrank after size() was taken reads short; the string is cut to what came back.
    bytes.resize(got.value());
    return bytes;
}

Result<FileTail> read_tail_lines(const std::string& path, std::size_t line_feeds, std::size_t limit, FinalLink link) {
    auto file = InputFile::open(path, link);
    if (!file) return Failure{file.error()};
    const auto size = file.value().size();
    if (!size) return Failure{size.error()};
    const std::uint64_t end = size.value();
    std::uint64_t start = end;
    std::string bytes;
    std::size_t found = 0;
    while (found < line_feeds && start > 0 && bytes.size() < limit) {
        // Example: a 20000-byte file and limit 30000 give a 16384-byte piece at offset 3616, then
        // 3616 bytes at offset 0.
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::uint64_t>({kTailPiece, start, static_cast<std::uint64_t>(limit - bytes.size())}));
        std::string read(piece, '\0');
        const auto got = file.value().read_at(start - piece, read.data(), piece);
        if (!got) return Failure{got.error()};
        // A short read means the file shrank while its tail was read.
        if (got.value() != piece) return changed_while_read();
        // The file's last byte ends its last line: a line feed there separates nothing.
        const std::size_t counted = start == end ? piece - 1 : piece;
        found += static_cast<std::size_t>(std::count(read.begin(), read.begin() + counted, '\n'));
        start -= piece;
        bytes.insert(0, read);
    }
    // Whole pieces are kept, so bytes may hold more line feeds than asked. An empty file gives no
    // bytes and whole true.
    return FileTail{std::move(bytes), start == 0};
}

}  // namespace korvelin::platform
