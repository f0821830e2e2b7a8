#pragma once
// A folder of this user's that no other user can enter, for the launcher's live channels, and
// a lock file that one process at a time can hold.

#include <cstdint>
#include <string>

#include "env.h"
#include "result.h"

namespace korvelin::platform {

/// XDG_RUNTIME_DIR when it names a folder of this user that nobody else may enter (mode 0700,
/// not a link); else a folder of ours of the same kind under the cache folder
/// (${XDG_CACHE_HOME:-$HOME/.cache}/ru.korvelin.launcher/run), made 0700 when missing. A failure
/// when neither can be named, or when ours is not fit (another owner, a link, open to others).
Result<std::string> private_runtime_folder(const Env& env);

/// The folder that tells the user's profiles apart: one instance of the launcher runs per
/// profile (the configuration folder here, the roaming application data of the Windows build);
/// empty when none can be named.
std::string instance_profile(const Env& env);

/// An exclusive hold on a lock file (created when missing), kept until destroyed; the system
/// lets go of it when the process ends, however it ends.
class FileLock {
public:
    /// Takes the lock without waiting; fails when another process holds it.
    static Result<FileLock> try_take(const std::string& path);
    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

}  // namespace korvelin::platform
