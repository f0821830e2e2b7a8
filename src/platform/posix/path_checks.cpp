#include "platform/path_checks.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/files.h"

namespace korvelin::platform {

Status path_fits(const std::string& path) {
    // PATH_MAX counts the closing NUL.
    if (path.size() >= PATH_MAX) return fail(os_error_text(ENAMETOOLONG));
    for (std::size_t start = 0; start <= path.size();) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end - start > NAME_MAX) return fail(os_error_text(ENAMETOOLONG));
        start = end + 1;
    }
    return ok_status();
}

bool is_mount_point(const std::string& path) {
    if (path.empty() || same_file(path, "/")) return false;
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE, &info) != 0 || !S_ISDIR(info.stx_mode))
        return false;
    // The system marks a mount's root (a bind mount within one device too); older ones do not say.
    if (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    struct stat self {
    }, above{};
    return ::stat(path.c_str(), &self) == 0 && ::stat((path + "/..").c_str(), &above) == 0 &&
           above.st_dev != self.st_dev;
}

}  // namespace korvelin::platform
