/*
 * Finds the log folder under the state base and writes logs through a descriptor held open on that
 * folder. Each lookup, rename and append names a file relative to that descriptor and never
 * follows a link at the name, so a log file is reached only inside the folder that was opened.
 * Moving hands the descriptor over and leaves -1 behind, so only one object closes it.
 */
#include "platform/log_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/base_folders.h"

namespace korvelin::platform {

std::optional<std::filesystem::path> log_folder(const Env& env) {
    // No usable state base means no log folder.
    const auto base = base_folder(env, "XDG_STATE_HOME", ".local/state");
    if (!base) return std::nullopt;
    return *base / "korvelin-launcher" / "logs";
}

std::optional<LogFolder> LogFolder::open(const std::filesystem::path& folder) {
    // Opening the folder follows links in its path; only the names inside it are handled without
    // following.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return LogFolder(folder, fd);
}

LogFolder::LogFolder(LogFolder&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
    // The source gives up the descriptor so its destructor does not close it.
    other.handle_ = -1;
}

LogFolder& LogFolder::operator=(LogFolder&& other) noexcept {
    if (this != &other) {
        // The descriptor held until now is closed before the other's is taken.
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        path_ = std::move(other.path_);
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

LogFolder::~LogFolder() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::optional<std::uint64_t> LogFolder::file_size(const char* name) const {
    struct stat info {};
    // A link, folder or other special file at the name reports no size, just like a missing file.
    if (::fstatat(static_cast<int>(handle_), name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool LogFolder::rename(const char* from, const char* to) const {
    const int folder = static_cast<int>(handle_);
    return ::renameat(folder, from, folder, to) == 0;
}

bool LogFolder::append(const char* name, std::string_view bytes) const {
    // Without waiting: a FIFO would hold every caller until a reader came.
    const int fd = ::openat(static_cast<int>(handle_), name,
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat info {};
    bool written = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                   ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    while (written && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure so the loop cannot spin; a short write continues
        // with the rest.
        if (n <= 0) written = false;
        else bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
    return written;
}

}  // namespace korvelin::platform
