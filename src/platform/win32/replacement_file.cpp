/*
 * Stages a new file under a temporary name in a folder and later moves it over a named target.
 * create checks the name and what stands at the target, then makes the temporary with CREATE_NEW.
 * write appends to it, and put_in_place flushes when a file is being replaced, closes the handle
 * and renames. discard, run by the destructor and by a failed put_in_place, closes the handle and
 * deletes the temporary. The move operations hand both over, so only one object deletes them.
 */
#include "platform/replacement_file.h"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform {
namespace {

// As OpenFolder::create_file refuses a link or junction in the way.
constexpr DWORD kLinkInTheWay = ERROR_CANT_RESOLVE_FILENAME;
constexpr std::size_t kNameMax = 255;  // UTF-16 units of one name

Failure last_failure() { return fail(os_error_text(static_cast<int>(GetLastError()))); }
Failure os_failure(DWORD code) { return fail(os_error_text(static_cast<int>(code))); }

// A single path component only: not empty, not . or .., and with no slash, backslash or NUL, so
// the joined path stays inside the folder.
bool is_one_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

/// Whether a file stands at `path` (false: nothing), or the refusal of what stands there.
Result<bool> replaceable(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A missing file or folder counts as nothing standing (false). Any other error in reading
        // the attributes is a refusal.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        return os_failure(error);
    }
    // Tested before the directory attribute, so a directory junction, which carries both
    // attributes, is refused as a link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return os_failure(kLinkInTheWay);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return os_failure(ERROR_ACCESS_DENIED);
    return true;
}

}  // namespace

Result<ReplacementFile> ReplacementFile::create(const OpenFolder& folder, const std::string& name) {
    if (!is_one_name(name)) return os_failure(ERROR_INVALID_NAME);
    const std::string path = join_path(folder.path(), name);
    // The target is judged before any temporary exists, so a refused target leaves nothing behind.
    if (auto standing = replaceable(path); !standing) return Failure{standing.error()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER tick{};
        QueryPerformanceCounter(&tick);
        // For example, process 4242 and counter reading 987654 give the tag "4242-987654.part".
        const std::string tag = std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(static_cast<unsigned long long>(tick.QuadPart)) + ".part";
        // A name beside `name` that says whose it is, unless that would be too long for one name.
        std::string temporary = "." + name + "." + tag;
        // Measured in UTF-16 units, as kNameMax is. A 250-unit name plus the dots and tag passes
        // 255, so only "." plus the tag is used.
        if (win32::to_wide(temporary).size() > kNameMax) temporary = "." + tag;
        // Created only when nothing has the name: nothing standing there is written through.
        HANDLE file = CreateFileW(win32::to_wide(join_path(folder.path(), temporary)).c_str(), GENERIC_WRITE, 0,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Another file already has the name, so the loop tries again with a new counter reading.
        // Any other error is returned at once.
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
        if (file == INVALID_HANDLE_VALUE) return last_failure();
        // The handle is kept as an integer, with -1 meaning none, as discard and the moves test.
        return ReplacementFile(-1, folder.path(), name, std::move(temporary), reinterpret_cast<std::intptr_t>(file));
    }
    return os_failure(ERROR_FILE_EXISTS);
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : folder_(other.folder_),
      folder_path_(std::move(other.folder_path_)),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      file_(other.file_) {
    // The moved-from object keeps no temporary name and no handle, so its destructor deletes and
    // closes nothing.
    other.temporary_.clear();
    other.file_ = -1;
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
    if (this != &other) {
        // The file this object held is discarded first, so assigning over a staged file deletes
        // its temporary.
        discard();
        folder_ = other.folder_;
        folder_path_ = std::move(other.folder_path_);
        name_ = std::move(other.name_);
        temporary_ = std::move(other.temporary_);
        file_ = other.file_;
        other.temporary_.clear();
        other.file_ = -1;
    }
    return *this;
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    if (file_ != -1) CloseHandle(reinterpret_cast<HANDLE>(file_));
    file_ = -1;
    // Deleted only while still staged. put_in_place clears the name after a successful move, so
    // the placed file survives.
    if (!temporary_.empty()) DeleteFileW(win32::to_wide(join_path(folder_path_, temporary_)).c_str());
    temporary_.clear();
}

Status ReplacementFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file_), bytes, piece, &written, nullptr)) return last_failure();
        // A write that reports success but moves no bytes would loop forever, so it is failed
        // instead.
        if (written == 0) return os_failure(ERROR_WRITE_FAULT);
        bytes += written;
        size -= written;
    }
    return ok_status();
}

// Windows keeps no execute permission on files.
Status ReplacementFile::set_owner_executable() { return ok_status(); }

Status ReplacementFile::put_in_place() {
    const HANDLE file = reinterpret_cast<HANDLE>(file_);
    const std::string target = join_path(folder_path_, name_);
    Status done = ok_status();
    const auto standing = replaceable(target);
    if (!standing) done = Failure{standing.error()};
    // A new name loses nothing if a crash comes before its bytes; a replaced one would.
    if (done && standing.value() && !FlushFileBuffers(file)) done = last_failure();
    // Cleared before closing, so the discard after a failure does not close the handle a second
    // time.
    file_ = -1;
    if (!CloseHandle(file) && done) done = last_failure();
    // Unlike replace_file, the move passes no MOVEFILE_WRITE_THROUGH.
    if (done && !MoveFileExW(win32::to_wide(join_path(folder_path_, temporary_)).c_str(),
                             win32::to_wide(target).c_str(), MOVEFILE_REPLACE_EXISTING))
        done = last_failure();
    if (!done) {
        discard();
        return done;
    }
    // Clearing the name keeps the destructor's discard from deleting the file now at the target.
    temporary_.clear();
    return ok_status();
}

}  // namespace korvelin::platform
