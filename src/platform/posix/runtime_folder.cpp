/*
 * Finds a folder only this user can enter for the launcher's runtime files, and takes exclusive
 * file locks. XDG_RUNTIME_DIR is tried first. Otherwise a "run" folder under the cache base folder
 * is created with mode 0700. Either way, check_private must accept the folder before it is
 * returned. FileLock keeps an open descriptor holding flock's exclusive lock until it is
 * destroyed.
 */
#include "platform/runtime_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/posix/base_folders.h"

namespace korvelin::platform {
namespace {

// Ours, a real folder and closed to everyone else: what lies inside is then ours alone.
Status check_private(const std::string& folder) {
    struct stat info {};
    // lstat rather than stat, so a symbolic link to a folder is judged as a link and fails the
    // S_ISDIR test.
    if (::lstat(folder.c_str(), &info) != 0) return fail(os_error_text(errno));
    if (!S_ISDIR(info.st_mode)) return fail(folder + ": это не папка");
    if (info.st_uid != ::geteuid()) return fail(folder + ": папка другого пользователя");
    // 077 covers every group and other permission bit, so mode 0700 passes and 0750 fails.
    if ((info.st_mode & 077) != 0) return fail(folder + ": папка открыта другим пользователям");
    return ok_status();
}

}  // namespace

Result<std::string> private_runtime_folder(const Env& env) {
    // An unset or relative value is skipped, and one that fails check_private falls through to the
    // cache folder with its error dropped.
    if (const auto runtime = env.var("XDG_RUNTIME_DIR"); runtime && runtime->starts_with('/')) {
        if (check_private(*runtime)) return *runtime;
    }
    const auto cache = base_folder(env, "XDG_CACHE_HOME", ".cache");
    if (!cache) return fail("нет папки для канала запуска: не заданы XDG_RUNTIME_DIR, XDG_CACHE_HOME и HOME");
    const std::string parent = (*cache / "ru.korvelin.launcher").string();
    if (auto created = create_dirs(parent); !created) return Failure{created.error()};
    const std::string folder = parent + "/run";
    // EEXIST is accepted because an earlier run may have made the folder; the check_private call
    // after it still refuses a link or another user's folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
    if (auto fit = check_private(folder); !fit) return Failure{fit.error()};
    return folder;
}

std::string instance_profile(const Env& env) {
    // HOME is read only when XDG_CONFIG_HOME is absent; when neither is present, the result is
    // empty.
    return env.var("XDG_CONFIG_HOME").value_or(env.var("HOME").value_or(""));
}

Result<FileLock> FileLock::try_take(const std::string& path) {
    // O_NOFOLLOW refuses a link at the path, and O_NONBLOCK keeps the open from waiting on a pipe,
    // which the S_ISREG test then refuses.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return fail(os_error_text(errno));
    struct stat info {};
    int error = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    // With LOCK_NB, a lock held elsewhere makes flock fail at once instead of waiting.
    if (error == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno;
    if (error != 0) {
        ::close(fd);
        return fail(os_error_text(error));
    }
    return FileLock(fd);
}

FileLock::~FileLock() {
    // Closing the descriptor releases the flock; a moved-from lock holds -1 and closes nothing.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace korvelin::platform
