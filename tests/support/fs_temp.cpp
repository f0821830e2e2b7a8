/*
 * Provides the file-system helpers the tests share. Paths are carried as UTF-8 strings and turned
 * into std::filesystem paths through char8_t, so Windows does not apply its ANSI code page to
 * them. TempDir creates a uniquely named folder under the system temporary folder and removes it
 * recursively on destruction, ignoring errors. On Linux, the immutable flag is toggled through the
 * file-system flags ioctl. FileSizeCap lowers the soft file-size limit for its lifetime while
 * ignoring SIGXFSZ, and restores both when it ends.
 */
#include "support/fs_temp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace korvelin::test {

namespace fs = std::filesystem;

// Paths travel as UTF-8, as the command bodies take them; std::string paths would use the
// ANSI code page on Windows.
fs::path native_path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8_path(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

TempDir::TempDir() {
#ifdef _WIN32
    std::random_device random;
    // Tries random names until one folder is created, whatever the error on a failed attempt.
    // After more than 100 failures it throws.
    for (int attempt = 0; path_.empty(); ++attempt) {
        const auto candidate = fs::temp_directory_path() / ("korvelin-test-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) path_ = utf8_path(candidate);
        else if (attempt > 100) throw std::runtime_error("cannot create a temporary folder");
    }
#else
    // mkdtemp replaces the six Xs in place and creates the folder.
    std::string pattern = (fs::temp_directory_path() / "korvelin-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws, for example when a file inside cannot be
    // removed.
    fs::remove_all(native_path(path_), ignored);
}

void make_dirs(const std::string& path) { fs::create_directories(native_path(path)); }

void write_file(const std::string& path, const std::string& content, unsigned mode) {
    const auto parent = native_path(path).parent_path();
    // Skipped for a bare file name, which has an empty parent.
    if (!parent.empty()) fs::create_directories(parent);
    std::ofstream out(native_path(path), std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
#ifndef _WIN32
    // chmod takes the UTF-8 string as it is, without native_path.
    if (mode != 0) ::chmod(path.c_str(), mode);
#endif
}

std::string read_file(const std::string& path) {
    std::ifstream in(native_path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool path_exists(const std::string& path) {
    std::error_code error;
    // symlink_status describes a link itself, so a dangling link still counts as existing. On an
    // error the status is not-found, and the result is false.
    return fs::exists(fs::symlink_status(native_path(path), error));
}

commands::Context context_with(std::map<std::string, std::string> vars) {
    commands::Context ctx;
    ctx.env = Env::with_vars(std::move(vars));
    return ctx;
}

#ifdef _WIN32

// Windows has no flag that stops an administrator from deleting a file.
bool set_immutable(const std::string&) { return false; }
void clear_immutable(const std::string&) {}

#else

namespace {

bool change_immutable(const std::string& path, bool on) {
    // O_NONBLOCK keeps the open from waiting, for example on a FIFO. Read-only access is enough
    // for the flag ioctls.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Only the immutable bit changes; the other flags are written back as they were read.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

}  // namespace

bool set_immutable(const std::string& path) { return change_immutable(path, true); }
void clear_immutable(const std::string& path) { change_immutable(path, false); }

#endif

#ifndef _WIN32
FileSizeCap::FileSizeCap(rlim_t bytes) {
    // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
    // process. The previous handler is kept for the destructor.
    signal_before_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &before_);
    rlimit small = before_;
    // Only the soft limit is lowered; the hard limit stays, so the destructor can raise the soft
    // limit again.
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
}

FileSizeCap::~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_before_);
}
#endif

}  // namespace korvelin::test
