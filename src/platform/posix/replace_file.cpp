#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace korvelin::platform {
namespace {

Status write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return ok_status();
}

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Status replace_file(const std::string& path, std::string_view content) {
    // mkostemp makes a name of its own and creates it exclusively: a file or link of that name
    // made by anyone else fails the create instead of being written through.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    Status done = write_all(fd, content);
    if (done && ::fsync(fd) != 0) done = fail(os_error_text(errno));
    if (::close(fd) != 0 && done && errno != EINTR) done = fail(os_error_text(errno));
    if (done && ::rename(temp.c_str(), path.c_str()) != 0) done = fail(os_error_text(errno));
    if (!done) {
        ::unlink(temp.c_str());
        return done;
    }
    // The rename itself is kept by the folder: flushed too, where the file system lets it be.
    const int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return ok_status();
}

}  // namespace korvelin::platform
