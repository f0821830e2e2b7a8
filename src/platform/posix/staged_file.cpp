#include "platform/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/posix/file_writes.h"

namespace korvelin::platform {
namespace {

// As OutputFile refuses what is not a regular file.
constexpr const char* kNotARegularFile = "это не обычный файл (канал, сокет или устройство)";

Failure os_failure(int code) { return fail(os_error_text(code)); }

/// What stands at `name`: nothing (none), a regular file (its permission bits), or the refusal
/// that creating the file there would give.
Result<std::optional<mode_t>> standing_at(int folder, const std::string& name) {
    // A NUL would cut the name short: another file than the one named.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != name.npos)
        return os_failure(EINVAL);
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::optional<mode_t>{};
        return os_failure(errno);
    }
    if (S_ISREG(info.st_mode)) return std::optional<mode_t>(info.st_mode & 0777);
    // A rename would replace the link, the device or the pipe itself: refused as an open of it
    // for writing is.
    if (S_ISLNK(info.st_mode)) return os_failure(ELOOP);
    if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
    return fail(kNotARegularFile);
}

}  // namespace

Status StagedFile::check_target(const OpenFolder& folder, const std::string& name) {
    if (auto standing = standing_at(static_cast<int>(folder.handle_), name); !standing)
        return Failure{standing.error()};
    return ok_status();
}

void StagedFile::clear_stale(const OpenFolder& folder, const std::vector<std::string>& names) {
    std::unordered_set<std::string> owners;
    for (const auto& name : names) owners.insert(temporaries_key(name));
    const int at = static_cast<int>(folder.handle_);
    // Listed through the opened folder, not its path: a name changed meanwhile leads nowhere else.
    const int listing = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir))
        if (const auto owner = temporary_owner_key(entry->d_name); owner && owners.contains(*owner))
            stale.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const auto& temporary : stale) {
        struct stat info {};
        if (::fstatat(at, temporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(at, temporary.c_str(), 0);
    }
}

Result<StagedFile> StagedFile::create(const OpenFolder& folder, const std::string& name, Staging staging) {
    const int at = static_cast<int>(folder.handle_);
    auto standing = standing_at(at, name);
    if (!standing) return Failure{standing.error()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporary_name(name, fresh_tag());
        // O_EXCL: a file or a link of that name made by anyone else fails the create instead of
        // being written through.
        const int fd = ::openat(at, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return os_failure(errno);
        if (staging.permissions == Permissions::kept && standing.value()) ::fchmod(fd, *standing.value());
        return StagedFile(folder, name, std::move(temporary), fd, staging.durability);
    }
    return os_failure(EEXIST);
}

void StagedFile::close_handle() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

Status StagedFile::write(const void* data, std::size_t size) {
    return write_all(static_cast<int>(handle_), data, size);
}

Status StagedFile::set_owner_executable() { return add_owner_execute(static_cast<int>(handle_)); }

Status StagedFile::commit() {
    if (!pending_) return os_failure(EBADF);
    const int at = static_cast<int>(folder_->handle_);
    Status done = ok_status();
    bool flush = durability_ == Durability::always;
    if (!flush) {
        // Flushed only when it takes the place of a file, which a crash could otherwise empty.
        const auto standing = standing_at(at, name_);
        if (!standing) done = Failure{standing.error()};
        flush = standing && standing.value().has_value();
    }
    if (done && flush && ::fsync(static_cast<int>(handle_)) != 0) done = os_failure(errno);
    const int fd = static_cast<int>(std::exchange(handle_, -1));
    if (::close(fd) != 0 && done && errno != EINTR) done = os_failure(errno);
    if (done && commit_error_ != 0) done = os_failure(commit_error_);
    // What stands at the name may have changed while the body came: judged again.
    if (done) done = check_target(*folder_, name_);
    if (done && ::renameat(at, temporary_.c_str(), at, name_.c_str()) != 0) done = os_failure(errno);
    if (!done) {
        discard();
        return done;
    }
    pending_ = false;
    if (durability_ != Durability::always) return ok_status();
    // The rename itself is kept by the folder: flushed too, where the file system lets it be.
    const int self = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (self >= 0) {
        ::fsync(self);
        ::close(self);
    }
    return ok_status();
}

void StagedFile::discard() {
    close_handle();
    if (!pending_) return;
    pending_ = false;
    ::unlinkat(static_cast<int>(folder_->handle_), temporary_.c_str(), 0);
}

}  // namespace korvelin::platform
