/*
 * Replaces a file in an open folder without writing into the old one: create checks what stands at
 * the name and makes a hidden temporary beside it, write fills the temporary, and put_in_place
 * checks the name again and renames the temporary over it. The object keeps its own duplicate of
 * the folder descriptor, so every step works in the same folder; discard, also run by the
 * destructor, closes both descriptors and deletes the temporary unless it was put in place.
 */
#include "platform/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>

namespace korvelin::platform {
namespace {

// As the opens of files.cpp say it.
constexpr const char* kNotARegularFile = "это не обычный файл (канал, сокет или устройство)";
// The usual limit on a single file name in bytes.
constexpr std::size_t kNameMax = 255;

Failure os_failure(int code) { return fail(os_error_text(code)); }

// Only one component is accepted: "a/b", ".", "..", "" and names holding NUL are refused.
bool is_one_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

/// What stands at `name`: nothing (none), a regular file (its permissions), or a refusal.
Result<std::optional<mode_t>> replaceable(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // A missing name is not an error: there is nothing to replace, so the result holds no
        // permissions.
        if (errno == ENOENT) return std::optional<mode_t>{};
        return os_failure(errno);
    }
    if (S_ISLNK(info.st_mode)) return os_failure(ELOOP);
    if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
    if (!S_ISREG(info.st_mode)) return fail(kNotARegularFile);
    // Only the permission bits are kept, never set-id or sticky bits or the file type.
    return std::optional<mode_t>(info.st_mode & 0777);
}

/// A hidden name beside `name` that says whose it is; the random part keeps it its own.
std::string temporary_name_for(const std::string& name, std::mt19937_64& random) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    // Ten characters drawn from 36 letters and digits.
    for (int i = 0; i < 10; ++i) tag.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    const std::string beside = "." + name + "." + tag + ".part";
    // For "log.txt" the name is ".log.txt.<tag>.part"; when that passes 255 bytes only
    // ".<tag>.part" is used.
    return beside.size() <= kNameMax ? beside : "." + tag + ".part";
}

}  // namespace

Result<ReplacementFile> ReplacementFile::create(const OpenFolder& folder, const std::string& name) {
    if (!is_one_name(name)) return os_failure(EINVAL);
    // The same check runs again in put_in_place, since the name may change in between.
    const int at = static_cast<int>(folder.handle_);
    auto standing = replaceable(at, name);
    if (!standing) return Failure{standing.error()};
    // The duplicate belongs to this object, so the OpenFolder may close its own descriptor without
    // affecting the replacement.
    const int own = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return os_failure(errno);

    std::mt19937_64 random(std::random_device{}());
    // A taken name just means another try with a new tag; after 100 taken names create gives up
    // with EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporary_name_for(name, random);
        // Created only when nothing has the name: nothing standing there is written through.
        const int fd = ::openat(own, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            const int error = errno;
            ::close(own);
            return os_failure(error);
        }
        // The replaced file's permissions carry over, as writing into it kept them.
        if (standing.value()) ::fchmod(fd, *standing.value());
        // The object now owns both the duplicated folder descriptor and the open temporary.
        return ReplacementFile(own, folder.path(), name, std::move(temporary), fd);
    }
    ::close(own);
    return os_failure(EEXIST);
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : folder_(other.folder_),
      folder_path_(std::move(other.folder_path_)),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      file_(other.file_) {
    // The source is left with -1 for both descriptors, so its destructor neither closes them nor
    // deletes the temporary.
    other.folder_ = -1;
    other.file_ = -1;
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
    if (this != &other) {
        // Whatever this object was replacing is abandoned first, its temporary deleted.
        discard();
        folder_ = other.folder_;
        folder_path_ = std::move(other.folder_path_);
        name_ = std::move(other.name_);
        temporary_ = std::move(other.temporary_);
        file_ = other.file_;
        other.folder_ = -1;
        other.file_ = -1;
    }
    return *this;
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    if (file_ >= 0) ::close(static_cast<int>(file_));
    file_ = -1;
    // With no folder descriptor there is nothing left to delete; a moved-from or already finished
    // object stops here.
    if (folder_ < 0) return;
    // An empty temporary name means the file was already renamed into place and must stay.
    if (!temporary_.empty()) ::unlinkat(static_cast<int>(folder_), temporary_.c_str(), 0);
    ::close(static_cast<int>(folder_));
    folder_ = -1;
}

Status ReplacementFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // A short write continues with the rest; an interrupted one is retried.
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(file_), bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return ok_status();
}

Status ReplacementFile::set_owner_executable() {
    struct stat info {};
    if (::fstat(static_cast<int>(file_), &info) != 0) return os_failure(errno);
    // Only the owner's execute bit: never set-id bits or anyone else's permissions.
    if (::fchmod(static_cast<int>(file_), (info.st_mode & 0777) | S_IXUSR) != 0) return os_failure(errno);
    return ok_status();
}

Status ReplacementFile::put_in_place() {
    const int folder = static_cast<int>(folder_);
    const int fd = static_cast<int>(file_);
    Status done = ok_status();
    // The name is checked again just before the rename, so a link, folder or special file that
    // appeared since create is refused.
    const auto standing = replaceable(folder, name_);
    if (!standing) done = Failure{standing.error()};
    // A new name loses nothing if a crash comes before its bytes; a replaced one would.
    if (done && standing.value() && ::fsync(fd) != 0) done = os_failure(errno);
    // Cleared before closing, so discard cannot close the same descriptor twice.
    file_ = -1;
    // An interrupted close is not treated as a failure.
    if (::close(fd) != 0 && done && errno != EINTR) done = os_failure(errno);
    // The rename replaces the name in one step; a reader sees either the old file or the new one.
    if (done && ::renameat(folder, temporary_.c_str(), folder, name_.c_str()) != 0) done = os_failure(errno);
    if (!done) {
        // On any failure the temporary is deleted and the old file, if any, is left as it was.
        discard();
        return done;
    }
    // Cleared so discard closes the folder descriptor without deleting the file now standing at
    // the name.
    temporary_.clear();
    discard();
    return ok_status();
}

}  // namespace korvelin::platform
