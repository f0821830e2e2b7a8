#include "platform/staged_file.h"

#include <windows.h>

#include <unordered_set>
#include <utility>

#include "platform/paths.h"
#include "platform/win32/file_writes.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform {
namespace {

// As OutputFile refuses what is not a file on a disk.
constexpr const char* kNotARegularFile = "это не обычный файл (канал, сокет или устройство)";
// A link or junction where the file would go, as creating the file there reports it.
constexpr DWORD kLinkInTheWay = ERROR_CANT_RESOLVE_FILENAME;

Failure os_failure(DWORD code) { return fail(os_error_text(static_cast<int>(code))); }
Failure last_failure() { return os_failure(GetLastError()); }

std::wstring wide_path(const OpenFolder& folder, const std::string& name) {
    return win32::to_wide(join_path(folder.path(), name));
}

/// Whether a regular file stands at `name` (false: nothing), or the refusal that creating the
/// file there would give.
Result<bool> file_at(const OpenFolder& folder, const std::string& name) {
    // A NUL would cut the name short: another file than the one named.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != name.npos)
        return os_failure(ERROR_INVALID_NAME);
    // The name itself is opened, a link there included, and judged by what was opened: a
    // device name ("NUL", "COM1") opens the device.
    HANDLE file = CreateFileW(wide_path(folder, name).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Nothing stands there; a name the system refuses outright fails where the file is made.
        const DWORD error = GetLastError();
        const bool nothing_there = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                                   error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME;
        if (nothing_there) return false;
        return os_failure(error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    const bool known = GetFileInformationByHandle(file, &info);
    const DWORD error = known ? 0 : GetLastError();
    CloseHandle(file);
    if (!disk) return fail(kNotARegularFile);
    if (!known) return os_failure(error);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return os_failure(kLinkInTheWay);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return os_failure(ERROR_ACCESS_DENIED);
    return true;
}

}  // namespace

Status StagedFile::check_target(const OpenFolder& folder, const std::string& name) {
    if (auto standing = file_at(folder, name); !standing) return Failure{standing.error()};
    return ok_status();
}

void StagedFile::clear_stale(const OpenFolder& folder, const std::vector<std::string>& names) {
    std::unordered_set<std::string> owners;
    for (const auto& name : names) owners.insert(temporaries_key(name));
    const auto entries = list_dir(folder.path());
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (entry.kind != DirEntry::Kind::file) continue;
        if (const auto owner = temporary_owner_key(entry.name); owner && owners.contains(*owner))
            DeleteFileW(wide_path(folder, entry.name).c_str());
    }
}

// Windows keeps no permission bits that a replaced file could hand on: `staging.permissions`
// changes nothing.
Result<StagedFile> StagedFile::create(const OpenFolder& folder, const std::string& name, Staging staging) {
    if (auto target = check_target(folder, name); !target) return Failure{target.error()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporary_name(name, fresh_tag());
        // CREATE_NEW: nothing of that name is written through.
        HANDLE file = CreateFileW(wide_path(folder, temporary).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return StagedFile(folder, name, std::move(temporary), reinterpret_cast<std::intptr_t>(file),
                              staging.durability);
        if (GetLastError() != ERROR_FILE_EXISTS) return last_failure();
    }
    return os_failure(ERROR_FILE_EXISTS);
}

void StagedFile::close_handle() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

Status StagedFile::write(const void* data, std::size_t size) { return win32::write_all(handle_, data, size); }

// Windows keeps no execute permission on files.
Status StagedFile::set_owner_executable() { return ok_status(); }

Status StagedFile::commit() {
    if (!pending_) return os_failure(ERROR_INVALID_HANDLE);
    const HANDLE file = reinterpret_cast<HANDLE>(std::exchange(handle_, -1));
    const bool always = durability_ == Durability::always;
    Status done = ok_status();
    bool flush = always;
    if (!flush) {
        // Flushed only when it takes the place of a file, which a crash could otherwise empty.
        const auto standing = file_at(*folder_, name_);
        if (!standing) done = Failure{standing.error()};
        flush = standing && standing.value();
    }
    if (done && flush && !FlushFileBuffers(file)) done = last_failure();
    if (!CloseHandle(file) && done) done = last_failure();
    if (done && commit_error_ != 0) done = os_failure(static_cast<DWORD>(commit_error_));
    // What stands at the name may have changed while the body came: judged again.
    if (done) done = check_target(*folder_, name_);
    if (done && !MoveFileExW(wide_path(*folder_, temporary_).c_str(), wide_path(*folder_, name_).c_str(),
                             MOVEFILE_REPLACE_EXISTING | (always ? MOVEFILE_WRITE_THROUGH : 0)))
        done = last_failure();
    if (!done) {
        discard();
        return done;
    }
    pending_ = false;
    return ok_status();
}

void StagedFile::discard() {
    close_handle();
    if (!pending_) return;
    pending_ = false;
    DeleteFileW(wide_path(*folder_, temporary_).c_str());
}

}  // namespace korvelin::platform
