/*
 * Gives the log folder on Windows: it is placed under APPDATA, held open by a directory handle,
 * and its files are sized, renamed and appended to by full names under the stored path. Sizing and
 * appending refuse links, folders and non-disk files.
 */
#include "platform/log_folder.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace korvelin::platform {

namespace {

// Other openers may read, write, rename or delete while these handles are open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file on a disk that is no link (no reparse point) and no folder.
bool is_plain_file(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::optional<std::filesystem::path> log_folder(const Env& env) {
    const auto appdata = env.var("APPDATA");
    // Without APPDATA there is no log folder, and no fallback is tried.
    if (!appdata) return std::nullopt;
    return std::filesystem::path(win32::to_wide(*appdata)) / L"korvelin-launcher" / L"logs";
}

// Here the files are reached by their full names: the handle only shows that the folder is there.
std::optional<LogFolder> LogFolder::open(const std::filesystem::path& folder) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all.
    HANDLE handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    // The handle is stored as an integer, and -1 marks an object that owns none.
    return LogFolder(folder, reinterpret_cast<std::intptr_t>(handle));
}

LogFolder::LogFolder(LogFolder&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
    // The source gives up the handle so that only one destructor closes it.
    other.handle_ = -1;
}

LogFolder& LogFolder::operator=(LogFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
        path_ = std::move(other.path_);
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

LogFolder::~LogFolder() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::optional<std::uint64_t> LogFolder::file_size(const char* name) const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::filesystem::path file = path_ / win32::to_wide(name);
    // Missing files, links and folders all yield none, so callers cannot tell them apart.
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) || !is_plain_file(data.dwFileAttributes))
        return std::nullopt;
    // For example, high 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool LogFolder::rename(const char* from, const char* to) const {
    // MoveFileExW renames a link itself, never what it points to.
    return MoveFileExW((path_ / win32::to_wide(from)).c_str(), (path_ / win32::to_wide(to)).c_str(),
                       MOVEFILE_REPLACE_EXISTING);
}

bool LogFolder::append(const char* name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / win32::to_wide(name);
    // OPEN_ALWAYS creates a missing file, and FILE_FLAG_OPEN_REPARSE_POINT opens a link itself
    // rather than its target, so the check below can refuse it.
    HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // Nothing is written unless the opened handle is a plain file on a disk.
    bool written = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                   is_plain_file(info.dwFileAttributes);
    while (written && !bytes.empty()) {
        // At most 1 GiB goes into each call because WriteFile takes a DWORD, so 3 GiB takes at
        // least three calls.
        const DWORD piece = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD done = 0;
        // A write of zero bytes counts as failure, so the loop cannot spin.
        if (!WriteFile(handle, bytes.data(), piece, &done, nullptr) || done == 0) written = false;
        else bytes.remove_prefix(done);
    }
    CloseHandle(handle);
    return written;
}

}  // namespace korvelin::platform
