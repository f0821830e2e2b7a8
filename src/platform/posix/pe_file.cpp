#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pe_version.h"

namespace korvelin::platform {

std::optional<FileVersion> pe_file_version_of_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<FileVersion> version;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ByteReader read = [fd](std::uint64_t offset, std::span<std::uint8_t> out) {
            std::size_t done = 0;
            while (done < out.size()) {
                const ssize_t got = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
                if (got <= 0) return false;
                done += static_cast<std::size_t>(got);
            }
            return true;
        };
        version = pe_file_version(read, static_cast<std::uint64_t>(info.st_size));
    }
    ::close(fd);
    return version;
}

}  // namespace korvelin::platform
