/*
 * Opens a file as the desktop shell would: an executable regular file is started directly with
 * posix_spawn, and anything else that exists is handed to the desktop's default application
 * through GIO. Failures are reported as shell error codes mapped from errno or from GIO errors. A
 * started program is either waited for, giving its exit code, or left running in its own session
 * and reaped by a detached thread.
 */
#include "platform/process.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

extern char** environ;

namespace korvelin::platform {
namespace {

// Any error not listed maps to access denied.
std::int64_t shell_code_for(int error) {
    switch (error) {
        case ENOENT: return kShellFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kShellPathNotFound;
        case EACCES:
        case EPERM:
        case ETXTBSY: return kShellAccessDenied;
        case ENOMEM:
        case EAGAIN: return kShellOutOfMemory;
        case ENOEXEC: return kShellBadFormat;
        default: return kShellAccessDenied;
    }
}

// stat follows links; `error` is nonzero only when stat itself failed, and zero for an existing
// file that is not an executable regular file.
bool is_program(const std::string& file, int& error) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        error = errno;
        return false;
    }
    error = 0;
    return S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

std::uint32_t exit_code_of(int status) {
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    // A program killed by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 0;
}

ShellOutcome spawn_program(const std::string& file, const std::string& parameters, bool wait) {
    std::vector<std::string> args = split_command_line(parameters);
    std::vector<char*> argv;
    // argv[0] is the file path itself, and the parameters split from the command line follow it.
    argv.push_back(const_cast<char*>(file.c_str()));
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all_default;
    sigemptyset(&none);
    sigfillset(&all_default);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A program started without waiting lives on apart from the launcher's session.
    if (!wait) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // the launcher had set.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all_default);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors the launcher holds (sockets, the log) are not the program's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = 0;
    // posix_spawn returns its error number rather than setting errno; the path is used as given,
    // with no PATH search.
    const int error = ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) return {ShellOutcome::State::refused, shell_code_for(error), 0};

    if (!wait) {
        // Reaped when it ends, so that no zombie is left; nobody waits for the answer.
        std::thread([pid] {
            int status = 0;
            // Retries only when interrupted; the status is not used.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return {ShellOutcome::State::started, 0, 0};
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Any wait failure other than an interruption leaves no exit code.
    if (waited != pid) return {ShellOutcome::State::wait_failed, 0, 0};
    return {ShellOutcome::State::exited, 0, exit_code_of(status)};
}

ShellOutcome open_with_default_handler(const std::string& file) {
    GFile* location = g_file_new_for_path(file.c_str());
    char* uri = g_file_get_uri(location);
    g_object_unref(location);
    GError* error = nullptr;
    // The path becomes a file URI, and the desktop's default application for it is launched.
    const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (launched) return {ShellOutcome::State::started, 0, 0};
    // Only GIO's not-found and permission errors get their own codes; every other failure means no
    // associated application.
    std::int64_t code = kShellNoAssociation;
    if (error && error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_NOT_FOUND) code = kShellFileNotFound;
        if (error->code == G_IO_ERROR_PERMISSION_DENIED) code = kShellAccessDenied;
    }
    if (error) g_error_free(error);
    return {ShellOutcome::State::refused, code, 0};
}

}  // namespace

ShellOutcome shell_open(const std::string& file, const std::string& parameters, bool wait) {
    int error = 0;
    // An empty path is refused up front as a missing file.
    if (file.empty()) return {ShellOutcome::State::refused, kShellFileNotFound, 0};
    if (is_program(file, error)) return spawn_program(file, parameters, wait);
    if (error != 0) return {ShellOutcome::State::refused, shell_code_for(error), 0};
    // Reached for an existing file that is not an executable regular file, such as a document or
    // folder.
    return open_with_default_handler(file);
}

}  // namespace korvelin::platform
