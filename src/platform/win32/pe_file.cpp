/*
 * Reads a PE file's version by handing the version parser the file's size and a reader that
 * fetches byte ranges at given offsets from the open handle.
 */
#include <windows.h>

#include "platform/pe_version.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform {

std::optional<FileVersion> pe_file_version_of_file(const std::string& path) {
    HANDLE file = CreateFileW(win32::to_wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    LARGE_INTEGER size{};
    std::optional<FileVersion> version;
    // Only a file on a disk: a pipe or a device name has no version to read.
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size)) {
        // Each call either fills the whole span or returns false; a short read continues from the
        // advanced offset.
        ByteReader read = [file](std::uint64_t offset, std::span<std::uint8_t> out) {
            std::size_t done = 0;
            while (done < out.size()) {
                // The offset travels in the OVERLAPPED, so each read ignores where the previous
                // one left the file pointer.
                OVERLAPPED at{};
                const std::uint64_t position = offset + done;
                at.Offset = static_cast<DWORD>(position);
                at.OffsetHigh = static_cast<DWORD>(position >> 32);
                DWORD got = 0;
                const DWORD want = static_cast<DWORD>(out.size() - done);
                // Zero bytes means the file ended first, which fails the read.
                if (!ReadFile(file, out.data() + done, want, &got, &at) || got == 0) return false;
                done += got;
            }
            return true;
        };
        version = pe_file_version(read, static_cast<std::uint64_t>(size.QuadPart));
    }
    CloseHandle(file);
    return version;
}

}  // namespace korvelin::platform
