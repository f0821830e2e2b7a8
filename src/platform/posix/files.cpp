#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace korvelin::platform {
namespace {

Failure os_failure(int code) { return fail(os_error_text(code)); }

DirEntry::Kind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return DirEntry::Kind::file;
    if (S_ISDIR(mode)) return DirEntry::Kind::folder;
    if (S_ISLNK(mode)) return DirEntry::Kind::link;
    return DirEntry::Kind::other;
}

bool is_dot_name(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes what `name` names inside the open folder `parent`; a folder with its contents.
int remove_at(int parent, const char* name);

int remove_contents(int folder) {
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        const int error = errno;
        ::close(folder);
        return error;
    }
    int result = 0;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(listing);
        if (!entry) {
            result = errno;
            break;
        }
        if (is_dot_name(entry->d_name)) continue;
        result = remove_at(::dirfd(listing), entry->d_name);
        if (result != 0) break;
    }
    ::closedir(listing);
    return result;
}

int remove_at(int parent, const char* name) {
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return 0;
        return errno;
    }
    int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0 && errno == EACCES) {
        // A folder of the tree that its owner made unreadable goes all the same.
        ::fchmodat(parent, name, (info.st_mode & 07777) | S_IRWXU, 0);
        folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (folder < 0) return errno;
    if ((info.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(folder, (info.st_mode & 07777) | S_IRWXU);
    if (const int error = remove_contents(folder); error != 0) return error;
    if (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    return errno;
}

}  // namespace

std::string os_error_text(int code) {
    char buffer[256];
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

bool exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::optional<std::vector<DirEntry>> list_dir(const std::string& folder, bool with_sizes) {
    if (folder.empty()) return std::nullopt;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(listing);
        if (!entry) break;
        if (is_dot_name(entry->d_name)) continue;
        DirEntry item;
        item.name = entry->d_name;
        switch (entry->d_type) {
            case DT_REG: item.kind = DirEntry::Kind::file; break;
            case DT_DIR: item.kind = DirEntry::Kind::folder; break;
            case DT_LNK: item.kind = DirEntry::Kind::link; break;
            case DT_UNKNOWN: break;
            default: item.kind = DirEntry::Kind::other; break;
        }
        if (with_sizes || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            item.kind = kind_of_mode(info.st_mode);
            item.size = static_cast<std::uint64_t>(info.st_size);
        }
        entries.push_back(std::move(item));
    }
    ::closedir(listing);
    return entries;
}

Status create_dirs(const std::string& path) {
    if (path.empty()) return os_failure(ENOENT);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return ok_status();
        return os_failure(EEXIST);
    }
    // Create each missing level from the top down.
    std::size_t pos = 0;
    while (pos < path.size() && path[pos] == '/') ++pos;
    for (;;) {
        const std::size_t next = path.find('/', pos);
        const std::string prefix = path.substr(0, next);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST) return os_failure(error);
            if (::stat(prefix.c_str(), &info) != 0) return os_failure(errno);
            if (!S_ISDIR(info.st_mode)) return os_failure(ENOTDIR);
        }
        if (next == std::string::npos) break;
        pos = next + 1;
        while (pos < path.size() && path[pos] == '/') ++pos;
        if (pos >= path.size()) break;
    }
    return ok_status();
}

namespace {

constexpr const char* kNotARegularFile = "это не обычный файл (канал, сокет или устройство)";

// Opens a file that must be a regular one, never waiting on what is not one: a FIFO would hold
// the open until a peer came, a device may do anything. A folder keeps the system's own error.
Result<int> open_regular(const std::string& path, int flags, mode_t mode = 0) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0 && errno == EWOULDBLOCK) {
        // A lease on a regular file (a file server's): waiting for its holder to let go is what
        // an open of that file does.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        else errno = EWOULDBLOCK;
    }
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        // A FIFO that nobody reads refuses a writer at once.
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return fail(kNotARegularFile);
        return os_failure(error);
    }
    struct stat info {};
    int error = ::fstat(fd, &info) != 0 ? errno : 0;
    if (error == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
    if (error == 0 && !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(kNotARegularFile);
    }
    if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error != 0) {
        ::close(fd);
        return os_failure(error);
    }
    return fd;
}

}  // namespace

Status check_readable_file(const std::string& path) {
    const auto fd = open_regular(path, O_RDONLY);
    if (!fd) return Failure{fd.error()};
    ::close(fd.value());
    return ok_status();
}

Result<OutputFile> OutputFile::create(const std::string& path) {
    const auto fd = open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!fd) return Failure{fd.error()};
    return OutputFile(fd.value());
}

Status OutputFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle_), bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return ok_status();
}

Status OutputFile::set_owner_executable() {
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0) return os_failure(errno);
    // Only the owner's execute bit: never set-id bits or anyone else's permissions.
    if (::fchmod(static_cast<int>(handle_), (info.st_mode & 0777) | S_IXUSR) != 0) return os_failure(errno);
    return ok_status();
}

Status OutputFile::close() {
    if (handle_ < 0) return ok_status();
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return os_failure(errno);
    if (close_error_ != 0) return os_failure(close_error_);
    return ok_status();
}

Result<InputFile> InputFile::open(const std::string& path) {
    const auto fd = open_regular(path, O_RDONLY);
    if (!fd) return Failure{fd.error()};
    return InputFile(fd.value());
}

Result<std::uint64_t> InputFile::size() const {
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0) return os_failure(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

Result<std::size_t> InputFile::read_at(std::uint64_t offset, void* data, std::size_t size) const {
    auto* bytes = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(static_cast<int>(handle_), bytes + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void InputFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    if (a.empty() || b.empty() || ::stat(a.c_str(), &x) != 0 || ::stat(b.c_str(), &y) != 0) return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool is_dir(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// Absolute, with links, "." and ".." resolved as far as the path exists; none when the
// system refuses to say (a folder that cannot be searched, a loop of links).
std::optional<std::string> resolved_path(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) return std::nullopt;
    const auto resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error) return std::nullopt;
    std::string text = resolved.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string_view parent_folder(std::string_view path) {
    if (path == "/") return {};
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace

bool holds_path(const std::string& folder, const std::string& path) {
    const auto outer = resolved_path(folder);
    const auto inner = resolved_path(path);
    if (!outer || !inner) return true;
    struct stat outer_info {};
    const bool outer_exists = ::stat(outer->c_str(), &outer_info) == 0;
    for (std::string_view at = *inner; !at.empty(); at = parent_folder(at)) {
        if (at == *outer) return true;
        struct stat info {};
        if (outer_exists && ::stat(std::string(at).c_str(), &info) == 0 && info.st_dev == outer_info.st_dev &&
            info.st_ino == outer_info.st_ino)
            return true;
    }
    return false;
}

bool is_filesystem_root(const std::string& path) {
    if (path.empty()) return false;
    if (path.find_first_not_of('/') == std::string::npos) return true;
    if (same_file(path, "/")) return true;
    // A mount point: its parent lies on another device.
    struct stat self {}, parent {};
    if (!is_dir(path) || ::stat(path.c_str(), &self) != 0) return false;
    const std::string above = path + "/..";
    return ::stat(above.c_str(), &parent) == 0 && parent.st_dev != self.st_dev;
}

Status rename_replacing(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !same_file(from, to)) {
        // rename(2) would let a folder take the place of an empty one.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return ok_status();
        if (errno != EINVAL && errno != ENOSYS) return os_failure(errno);
        // A file system without the flag: look first.
        struct stat target {};
        if (::lstat(to.c_str(), &target) == 0) return os_failure(EEXIST);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return os_failure(errno);
    return ok_status();
}

Status delete_file(const std::string& path) {
    // The file's own mode does not guard it from deletion here; a folder is never deleted.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return os_failure(EISDIR);
    if (::unlink(path.c_str()) != 0) return os_failure(errno);
    return ok_status();
}

Status remove_tree(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return os_failure(errno);
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0) return os_failure(errno);
        return ok_status();
    }
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return os_failure(errno);
    if ((info.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(folder, (info.st_mode & 07777) | S_IRWXU);
    if (const int error = remove_contents(folder); error != 0) return os_failure(error);
    if (::rmdir(path.c_str()) != 0) return os_failure(errno);
    return ok_status();
}

}  // namespace korvelin::platform
