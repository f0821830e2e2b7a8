#pragma once
// Temporary folders and files for the file-system tests.

#include <filesystem>
#include <map>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "commands/context.h"
#include "platform/folders.h"

namespace korvelin::test {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    /// path() + the native separator + relative.
    std::string operator/(const std::string& relative) const { return path_ + platform::kSeparator + relative; }

private:
    std::string path_;
};

/// A UTF-8 path as the file system library's path, and back.
std::filesystem::path native_path(const std::string& utf8);
std::string utf8_path(const std::filesystem::path& path);

/// Writes a file (parents created); `mode` applied when not 0.
void write_file(const std::string& path, const std::string& content, unsigned mode = 0);
std::string read_file(const std::string& path);
bool path_exists(const std::string& path);  // links not followed
void make_dirs(const std::string& path);

/// A command context whose environment is `vars` only (HOME, XDG_* ...).
commands::Context context_with(std::map<std::string, std::string> vars);

/// Marks a file immutable so that even its owner (and root) cannot delete it; false when this
/// file system or user cannot. `clear_immutable` undoes it.
bool set_immutable(const std::string& path);
void clear_immutable(const std::string& path);

#ifndef _WIN32
/// While it lives, a file this process writes may grow to `bytes` only: a write past that fails
/// as on a full disk (File too large) instead of ending the process.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes);
    ~FileSizeCap();
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit before_{};
    void (*signal_before_)(int) = nullptr;
};
#endif

}  // namespace korvelin::test
