#pragma once
// Where the launcher log lives on this system, and how its files are written and rotated.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "env.h"

namespace korvelin::platform {

/// The folder of the launcher log; none when the environment names no place for it.
std::optional<std::filesystem::path> log_folder(const Env& env);

/// The log folder held open. Its files are reached by name inside it and never through a link:
/// a link, a pipe or a device standing at a log file's name is no log file, and renaming the
/// folder's names around it cannot lead a line elsewhere (where the system can hold a folder).
class LogFolder {
public:
    /// The folder that `folder` names, links on the way followed; none when it cannot be opened.
    static std::optional<LogFolder> open(const std::filesystem::path& folder);
    /// The same, the folder and those above it made first when missing.
    static std::optional<LogFolder> create(const std::filesystem::path& folder);
    LogFolder(LogFolder&& other) noexcept;
    LogFolder& operator=(LogFolder&& other) noexcept;
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;
    ~LogFolder();

    /// The size of the regular file `name`; none when there is none of that name.
    std::optional<std::uint64_t> file_size(const char* name) const;
    /// Renames `from` to `to` within the folder, replacing what is there; a link is moved as a
    /// link. False when nothing was renamed.
    bool rename(const char* from, const char* to) const;
    /// Appends the bytes to the regular file `name`, created when missing, with reading, writing
    /// and deletion left open to other openers; a short write is continued. Nothing else at the
    /// name is opened for writing or waited on. False when the bytes were not all written.
    bool append(const char* name, std::string_view bytes) const;

private:
    explicit LogFolder(std::filesystem::path path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
    std::filesystem::path path_;
    std::intptr_t handle_ = -1;
};

}  // namespace korvelin::platform
