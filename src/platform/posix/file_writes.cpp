/*
 * Writes to an open descriptor: every byte despite partial or interrupted writes, and the owner's
 * execute bit added to its mode.
 */
#include "platform/posix/file_writes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace korvelin::platform {
namespace {

Failure os_failure(int code) { return fail(os_error_text(code)); }

}  // namespace

Status write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // A short write moves past the bytes taken and writes the rest; EINTR retries.
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return ok_status();
}

Status add_owner_execute(int fd) {
    struct stat info {};
    // fstat supplies the current mode so the other bits are kept; mode 0644, for example, becomes
    // 0744.
    if (::fstat(fd, &info) != 0) return os_failure(errno);
    // Only the owner's execute bit: never set-id bits or anyone else's permissions.
    if (::fchmod(fd, (info.st_mode & 0777) | S_IXUSR) != 0) return os_failure(errno);
    return ok_status();
}

}  // namespace korvelin::platform
