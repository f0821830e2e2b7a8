#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/posix/file_writes.h"
#include "platform/posix/folder_walk.h"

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

// Whether what `name` names in `folder` (the folder itself for an empty name) is the root of a
// mounted file system, as the system tells it; none where it does not say.
std::optional<bool> mount_root_attribute(int folder, const char* name) {
    struct statx info {};
    const int flags = (name[0] == '\0' ? AT_EMPTY_PATH : 0) | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
    if (::statx(folder, name, flags, STATX_TYPE, &info) != 0) return std::nullopt;
    if (!(info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) return std::nullopt;
    return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Renames an entry; a folder that moves never takes another entry's place, which rename(2)
// would let it do to an empty folder.
Status rename_entry(int from_folder, const char* from, int to_folder, const char* to, bool moves_a_folder) {
    if (moves_a_folder) {
        if (::renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return ok_status();
        if (errno != EINVAL && errno != ENOSYS) return os_failure(errno);
        // A file system without the flag: look first.
        struct stat target {};
        if (::fstatat(to_folder, to, &target, AT_SYMLINK_NOFOLLOW) == 0) return os_failure(EEXIST);
    }
    if (::renameat(from_folder, from, to_folder, to) != 0) return os_failure(errno);
    return ok_status();
}

// Whether the open folder is the root of a file system or a folder where one is mounted (a bind
// mount too, where the system tells); in doubt it is one.
bool folder_is_filesystem_root(int folder) {
    if (const auto mounted = mount_root_attribute(folder, "")) return *mounted;
    struct stat info {
    }, above{};
    if (::fstat(folder, &info) != 0 || ::fstatat(folder, "..", &above, 0) != 0) return true;
    return above.st_dev != info.st_dev || (above.st_ino == info.st_ino);
}

// A mount point is left like a link would be: not entered; but it cannot go, so it stops the removal.
std::string mount_point_text(const std::string& shown) {
    return shown + " — точка монтирования другой файловой системы; она и её содержимое не тронуты";
}

// Why a removal stopped; the path its text names is put together only when it does.
struct Stop {
    enum class Why { none, os_error, mount_point, moved } why = Why::none;
    int code = 0;
    explicit operator bool() const { return why != Why::none; }
};

Stop os_stop(int code) { return {Stop::Why::os_error, code}; }

// Whether a program that holds a file open can be why the system refused a removal: one that
// keeps writing into the folder, or keeps a file busy. A permission, a link or an attribute is
// no such reason.
bool may_be_held_open(int code) { return code == ENOTEMPTY || code == EEXIST || code == EBUSY || code == ETXTBSY; }

// A system error of a removal, after the path it was met at when that lies below the folder
// removed (whose path the caller's message names already).
Removal os_stopped(int code, const std::string& below = {}) {
    std::string text = os_error_text(code);
    if (!below.empty()) text = below + ": " + text;
    return Removal::stopped(std::move(text), may_be_held_open(code));
}

// The answer of a stopped removal at `shown`, which lies below the folder removed when `below`.
Removal stopped_removal(const Stop& stop, const std::string& shown, bool below) {
    switch (stop.why) {
        case Stop::Why::mount_point: return Removal::stopped(mount_point_text(shown), false);
        case Stop::Why::moved:
            return Removal::stopped(shown + " — папку переместили, пока шло удаление; удаление остановлено", false);
        default: return os_stopped(stop.code, below ? shown : std::string());
    }
}

// A folder to be emptied is made listable and writable for us: only one of our own, only
// through a descriptor of the folder judged, and never with a set-id bit.
void let_us_empty(int folder, const struct stat& info) {
    if ((info.st_mode & S_IRWXU) != S_IRWXU && info.st_uid == ::geteuid())
        ::fchmod(folder, (info.st_mode & 0777) | S_IRWXU);
}

// A folder of ours that its owner made unlistable goes all the same. It is held without being
// read or followed (a link put in its place is not opened), judged, its mode changed through the
// system's link to that very descriptor (fchmod refuses a descriptor that only holds a place),
// and listed through it, never by its name again.
// Gives the listing's descriptor, or -1 with errno set (EXDEV for a folder on another device);
// `held` stays the caller's.
int unlock_held_folder(int held, dev_t parent_device) {
    struct stat info {};
    int error = ::fstat(held, &info) != 0 ? errno : 0;
    if (error == 0 && info.st_dev != parent_device) error = EXDEV;
    if (error == 0 && info.st_uid != ::geteuid()) error = EACCES;
    if (error == 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(held);
        if (::chmod(self.c_str(), (info.st_mode & 0777) | S_IRWXU) != 0) error = EACCES;
    }
    const int folder = error == 0 ? ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (folder < 0 && error == 0) error = errno;
    errno = error;
    return folder;
}

// The same for the folder `name` in `parent`, held here for the unlocking.
int open_locked_folder(int parent, dev_t parent_device, const char* name, const RemovalSteps& steps) {
    if (steps.before_unlocking) steps.before_unlocking(name);
    const int held = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) return -1;
    const int folder = unlock_held_folder(held, parent_device);
    const int error = errno;
    ::close(held);
    errno = error;
    return folder;
}

// Removes what `name` names in the open folder `parent` (on device `parent_device`), unless it
// is a folder whose entries must go first: that one is opened for listing into `folder`, with
// what it is in `opened`.
Stop remove_at(int parent, dev_t parent_device, const char* name, const RemovalSteps& steps, int& folder,
               struct stat& opened) {
    folder = -1;
    // A folder swapped for a link between the look and the opening is looked at again.
    for (int attempt = 0;; ++attempt) {
        struct statx info {};
        if (::statx(parent, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MODE, &info) != 0)
            return errno == ENOENT ? Stop() : os_stop(errno);
        if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            return {Stop::Why::mount_point};
        if (!S_ISDIR(info.stx_mode)) {
            if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return {};
            return os_stop(errno);
        }
        int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) fd = open_locked_folder(parent, parent_device, name, steps);
        if (fd < 0) {
            if ((errno == ENOTDIR || errno == ELOOP) && attempt < 2) continue;
            if (errno == EXDEV) return {Stop::Why::mount_point};
            return errno == ENOENT ? Stop() : os_stop(errno);
        }
        if (::fstat(fd, &opened) != 0 || opened.st_dev != parent_device) {
            // No word from the system above, but another device all the same.
            ::close(fd);
            return {Stop::Why::mount_point};
        }
        let_us_empty(fd, opened);
        folder = fd;
        return {};
    }
}

// At most this many folders of one removal are held open, the deepest ones; a folder above them
// is opened again through ".." when the walk climbs back to it.
constexpr std::size_t kOpenFolders = 16;

// A folder on the walk's way down.
struct Level {
    std::string name;  // in the folder above; empty for the top
    dev_t device = 0;
    ino_t inode = 0;
    DIR* listing = nullptr;  // none while let go
    long resume = 0;         // where the listing stood when the walk went down from it
    bool reopened = false;   // listing opened again at `resume`
};

// The path of the deepest folder, or of its entry `name`, for a message.
std::string shown_path(const std::string& top, const std::vector<Level>& levels, const char* name) {
    std::string text = top;
    for (std::size_t i = 1; i < levels.size(); ++i) text.append("/").append(levels[i].name);
    if (name) text.append("/").append(name);
    return text;
}

// Opens `level` again through ".." of its sub-folder `below`, only if it is still the folder the
// walk came down from, and lets its listing go on where it stood.
Stop reopen_above(Level& level, int below) {
    const int fd = ::openat(below, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return os_stop(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return os_stop(error);
    }
    if (info.st_dev != level.device || info.st_ino != level.inode) {
        ::close(fd);
        return {Stop::Why::moved};
    }
    level.listing = ::fdopendir(fd);
    if (!level.listing) {
        const int error = errno;
        ::close(fd);
        return os_stop(error);
    }
    ::seekdir(level.listing, level.resume);
    level.reopened = true;
    return {};
}

// Empties the open folder `top` (the descriptor is taken over), shown as `shown`, in listing
// order, stopping at the first entry that cannot go. One walk down and up, no recursion, with a
// bounded number of descriptors held whatever the depth.
Removal remove_contents(int top, const std::string& shown, const RemovalSteps& steps) {
    std::vector<Level> levels;
    std::size_t first_open = 0;  // the levels above it are let go
    const auto stopped = [&](const Stop& stop, const char* name) {
        const std::string at = shown_path(shown, levels, name);
        for (std::size_t i = first_open; i < levels.size(); ++i)
            if (levels[i].listing) ::closedir(levels[i].listing);
        return stopped_removal(stop, at, at != shown);
    };
    const auto enter = [&](int folder, const struct stat& info, std::string name) -> Stop {
        DIR* listing = ::fdopendir(folder);
        if (!listing) {
            const int error = errno;
            ::close(folder);
            return os_stop(error);
        }
        levels.push_back({std::move(name), info.st_dev, info.st_ino, listing});
        if (levels.size() - first_open > kOpenFolders) {
            ::closedir(levels[first_open].listing);
            levels[first_open].listing = nullptr;
            ++first_open;
        }
        return {};
    };

    struct stat self {};
    if (::fstat(top, &self) != 0) {
        const int error = errno;
        ::close(top);
        return os_stopped(error);
    }
    if (Stop stop = enter(top, self, {})) return stopped_removal(stop, shown, false);
    for (;;) {
        Level& here = levels.back();
        errno = 0;
        const dirent* entry = ::readdir(here.listing);
        if (entry) {
            if (is_dot_name(entry->d_name)) continue;
            int folder = -1;
            struct stat opened {};
            if (Stop stop = remove_at(::dirfd(here.listing), here.device, entry->d_name, steps, folder, opened))
                return stopped(stop, entry->d_name);
            if (folder < 0) continue;
            here.resume = ::telldir(here.listing);
            std::string name = entry->d_name;
            if (Stop stop = enter(folder, opened, name)) return stopped(stop, name.c_str());
            continue;
        }
        if (errno != 0) return stopped(os_stop(errno), nullptr);
        if (here.reopened) {
            // A listing opened again at its old place may pass over entries that moved
            // within the folder meanwhile: one more look from its start.
            here.reopened = false;
            ::rewinddir(here.listing);
            continue;
        }
        if (levels.size() == 1) {
            ::closedir(here.listing);
            return Removal::done();
        }
        if (steps.before_leaving) steps.before_leaving(here.name);
        Level& above = levels[levels.size() - 2];
        if (!above.listing) {
            if (Stop stop = reopen_above(above, ::dirfd(here.listing))) return stopped(stop, nullptr);
            first_open = levels.size() - 2;
        }
        const std::string name = std::move(here.name);
        ::closedir(here.listing);
        levels.pop_back();
        if (::unlinkat(::dirfd(above.listing), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return stopped(os_stop(errno), name.c_str());
    }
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

namespace {

// Opens `path` as open(2) does, also when the path is longer than the system takes in one call
// (a folder thousands of levels down): then it is walked in pieces shorter than that, each from
// the folder the one before reached, with no more than two descriptors held at a time.
int open_any_length(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    constexpr std::size_t kLongest = PATH_MAX - 1;
    std::size_t at = 0;
    while (at < path.size() && path[at] == '/') ++at;
    Descriptor folder(::open(at > 0 ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) return -1;
    while (path.size() - at > kLongest) {
        // The longest piece that ends before a separator; a single name beyond it has no piece.
        const std::size_t cut = path.rfind('/', at + kLongest);
        if (cut == std::string::npos || cut <= at) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int next = ::openat(folder.fd, path.substr(at, cut - at).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) return -1;
        folder.reset(next);
        at = cut;
        while (at < path.size() && path[at] == '/') ++at;
    }
    return ::openat(folder.fd, at < path.size() ? path.c_str() + at : ".", flags);
}

// The entries of the folder open as `fd` (the descriptor is taken over).
std::optional<std::vector<DirEntry>> entries_of(int fd, bool with_sizes) {
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat self {};
    const bool known_device = ::fstat(fd, &self) == 0;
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
            if (with_sizes && item.kind == DirEntry::Kind::folder &&
                (mount_root_attribute(::dirfd(listing), entry->d_name).value_or(false) ||
                 (known_device && info.st_dev != self.st_dev))) {
                // Another file system mounted here is not part of this tree.
                item.kind = DirEntry::Kind::link;
                item.size = 0;
            }
        }
        entries.push_back(std::move(item));
    }
    ::closedir(listing);
    return entries;
}

constexpr int kListable = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

std::optional<std::vector<DirEntry>> list_dir(const std::string& folder, bool with_sizes) {
    if (folder.empty()) return std::nullopt;
    const int fd = open_any_length(folder, kListable);
    if (fd < 0) return std::nullopt;
    return entries_of(fd, with_sizes);
}

std::optional<ListedFolder> ListedFolder::open(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const int fd = open_any_length(path, kListable);
    if (fd < 0) return std::nullopt;
    return ListedFolder(fd, path);
}

ListedFolder::ListedFolder(ListedFolder&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = -1;
}

ListedFolder& ListedFolder::operator=(ListedFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

ListedFolder::~ListedFolder() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::optional<ListedFolder> ListedFolder::folder_entry(const std::string& name) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    const int fd = ::openat(static_cast<int>(handle_), name.c_str(), kListable | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    return ListedFolder(fd, path_ + "/" + name);
}

std::optional<std::vector<DirEntry>> ListedFolder::entries(bool with_sizes) const {
    // Listed through a descriptor of its own, so that this one stays to reach the folders inside.
    const int fd = ::openat(static_cast<int>(handle_), ".", kListable);
    if (fd < 0) return std::nullopt;
    return entries_of(fd, with_sizes);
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
Result<int> open_regular(int folder, const char* name, int flags, mode_t mode = 0) {
    int fd = ::openat(folder, name, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0 && errno == EWOULDBLOCK) {
        // A lease on a regular file (a file server's): waiting for its holder to let go is what
        // an open of that file does.
        struct stat info {};
        if (::fstatat(folder, name, &info, 0) == 0 && S_ISREG(info.st_mode))
            fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
        else errno = EWOULDBLOCK;
    }
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        // A FIFO that nobody reads refuses a writer at once.
        if (error == ENXIO && ::fstatat(folder, name, &info, 0) == 0 && !S_ISREG(info.st_mode))
            return fail(kNotARegularFile);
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
    const auto fd = open_regular(AT_FDCWD, path.c_str(), O_RDONLY);
    if (!fd) return Failure{fd.error()};
    ::close(fd.value());
    return ok_status();
}

Result<OutputFile> OutputFile::create(const std::string& path) {
    const auto fd = open_regular(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!fd) return Failure{fd.error()};
    return OutputFile(fd.value());
}

Status OutputFile::write(const void* data, std::size_t size) {
    return write_all(static_cast<int>(handle_), data, size);
}

Status OutputFile::set_owner_executable() { return add_owner_execute(static_cast<int>(handle_)); }

Status OutputFile::close() {
    if (handle_ < 0) return ok_status();
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return os_failure(errno);
    return ok_status();
}

Result<InputFile> InputFile::open(const std::string& path, FinalLink link) {
    const auto fd = open_regular(AT_FDCWD, path.c_str(), O_RDONLY | (link == FinalLink::refuse ? O_NOFOLLOW : 0));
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
    struct stat x {
    }, y{};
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

// Whether the object `outer` is `inner` (a resolved path) or one of the folders above it.
bool holds_object(const struct stat& outer, std::string_view inner) {
    for (std::string_view at = inner; !at.empty(); at = parent_folder(at)) {
        struct stat info {};
        if (::stat(std::string(at).c_str(), &info) == 0 && info.st_dev == outer.st_dev && info.st_ino == outer.st_ino)
            return true;
    }
    return false;
}

}  // namespace

bool holds_path(const std::string& folder, const std::string& path) {
    const auto outer = resolved_path(folder);
    const auto inner = resolved_path(path);
    if (!outer || !inner) return true;
    for (std::string_view at = *inner; !at.empty(); at = parent_folder(at))
        if (at == *outer) return true;
    struct stat outer_info {};
    return ::stat(outer->c_str(), &outer_info) == 0 && holds_object(outer_info, *inner);
}

bool is_filesystem_root(const std::string& path) {
    if (path.empty()) return false;
    const Descriptor folder(open_any_length(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder.fd >= 0 && folder_is_filesystem_root(folder.fd);
}

Status rename_replacing(const std::string& from, const std::string& to) {
    struct stat info {};
    const bool folder = ::lstat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !same_file(from, to);
    return rename_entry(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), folder);
}

Status delete_file(const std::string& path) {
    // The file's own mode does not guard it from deletion here; a folder is never deleted.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return os_failure(EISDIR);
    if (::unlink(path.c_str()) != 0) return os_failure(errno);
    return ok_status();
}

Removal remove_tree(const std::string& path, const std::string& trusted_base,
                    const std::function<bool(const OpenFolder&)>& allowed, const RemovalSteps& steps) {
    if (path.empty() || path.find('\0') != std::string::npos) return os_stopped(ENOENT);
    std::vector<std::string> names;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at && path.compare(at, end - at, ".") != 0) names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    // A root, or a name that is no entry of its own, has no folder above it to be removed from.
    if (names.empty() || names.back() == "..") return Removal::stopped(os_error_text(EBUSY), false);

    // Down to the folder above by the rule for links of folders about to change.
    std::string above = path.front() == '/' ? "/" : ".";
    for (std::size_t i = 0; i + 1 < names.size(); ++i) above += "/" + names[i];
    const auto walked = walk_to_folder(above, trusted_base, false);
    if (!walked) return Removal::stopped(walked.error(), false);
    const Descriptor parent(walked.value());
    const char* name = names.back().c_str();
    struct stat info {};
    if (::fstatat(parent.fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return os_stopped(errno);
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parent.fd, name, 0) != 0) return os_stopped(errno);
        return Removal::done();
    }
    // Held without being read, so that a folder its owner locked is judged before it is unlocked.
    const int held = ::openat(parent.fd, name, kSearchOnly);
    if (held < 0) return os_stopped(refused_component_error(parent.fd, name, errno));
    OpenFolder folder(held, path);
    if (allowed && !allowed(folder))
        return Removal::stopped("удаление этой папки не разрешено; ничего не удалено", false);
    struct stat parent_info {};
    if (::fstat(parent.fd, &parent_info) != 0) return os_stopped(errno);
    int listing = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0 && errno == EACCES) listing = unlock_held_folder(held, parent_info.st_dev);
    if (listing < 0) return errno == EXDEV ? Removal::stopped(mount_point_text(path), false) : os_stopped(errno);
    struct stat opened {};
    if (::fstat(listing, &opened) != 0) {
        const int error = errno;
        ::close(listing);
        return os_stopped(error);
    }
    let_us_empty(listing, opened);
    std::string shown = path;
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    if (Removal removal = remove_contents(listing, shown, steps); !removal) return removal;
    if (::unlinkat(parent.fd, name, AT_REMOVEDIR) != 0) return os_stopped(errno);
    return Removal::done();
}

Result<OpenFolder> OpenFolder::open(const std::string& path, const std::string& trusted_base) {
    auto fd = walk_to_folder(path, trusted_base, false);
    if (!fd) return Failure{fd.error()};
    return OpenFolder(fd.value(), path);
}

Result<OpenFolder> OpenFolder::make(const std::string& path, const std::string& trusted_base) {
    auto fd = walk_to_folder(path, trusted_base, true);
    if (!fd) return Failure{fd.error()};
    return OpenFolder(fd.value(), path);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = -1;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

OpenFolder::~OpenFolder() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

namespace {

bool is_one_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

Result<OpenFolder> OpenFolder::make_folder(const std::string& name) const {
    if (!is_one_name(name)) return os_failure(EINVAL);
    const int self = static_cast<int>(handle_);
    if (::mkdirat(self, name.c_str(), 0777) != 0 && errno != EEXIST) return os_failure(errno);
    const int fd = ::openat(self, name.c_str(), kSearchOnly);
    if (fd < 0) return os_failure(refused_component_error(self, name.c_str(), errno));
    return OpenFolder(fd, path_ + "/" + name);
}

std::optional<OpenFolder> OpenFolder::folder_entry(const std::string& name) const {
    if (!is_one_name(name)) return std::nullopt;
    const int fd = ::openat(static_cast<int>(handle_), name.c_str(), kSearchOnly);
    if (fd < 0) return std::nullopt;
    return OpenFolder(fd, path_ + "/" + name);
}

Status OpenFolder::move_entry(const std::string& name, const OpenFolder& to, const std::string& to_name) const {
    if (!is_one_name(name) || !is_one_name(to_name)) return os_failure(EINVAL);
    const int from_fd = static_cast<int>(handle_);
    const int to_fd = static_cast<int>(to.handle_);
    struct stat info {
    }, target{};
    const bool folder = ::fstatat(from_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    const bool itself = folder && ::fstatat(to_fd, to_name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
                        target.st_dev == info.st_dev && target.st_ino == info.st_ino;
    return rename_entry(from_fd, name.c_str(), to_fd, to_name.c_str(), folder && !itself);
}

bool OpenFolder::holds(const std::string& path) const {
    struct stat self {};
    if (::fstat(static_cast<int>(handle_), &self) != 0) return true;
    const auto inner = resolved_path(path);
    return !inner || holds_object(self, *inner);
}

bool OpenFolder::is_filesystem_root() const { return folder_is_filesystem_root(static_cast<int>(handle_)); }

}  // namespace korvelin::platform
