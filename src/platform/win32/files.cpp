#include "platform/files.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/win32/file_writes.h"
#include "platform/win32/find_data.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform {
namespace {

using win32::from_wide;
using win32::to_wide;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The extended disposition (Windows 10 1809 and later); not every SDK header names it.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

Failure last_failure() { return fail(os_error_text(static_cast<int>(GetLastError()))); }
Failure os_failure(DWORD code) { return fail(os_error_text(static_cast<int>(code))); }

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Opens what the path names, links followed, for its metadata only.
HANDLE open_for_metadata(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool is_dot_name(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

std::wstring listing_pattern(const std::string& folder) {
    std::wstring pattern = to_wide(folder);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':')
        pattern.push_back(L'\\');
    pattern.push_back(L'*');
    return pattern;
}

// Deletes through a handle with the read-only attribute set aside.
BOOL delete_ignoring_read_only(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return FALSE;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) return FALSE;
    if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD disposition_ex = kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly;
    if (SetFileInformationByHandle(file.get(), kFileDispositionInfoEx, &disposition_ex, sizeof disposition_ex))
        return TRUE;
    // Systems without the extended disposition: clear the attribute, delete, and put the
    // attribute back when the deletion is refused all the same.
    if (!(basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    FILE_BASIC_INFO cleared = basic;
    cleared.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (cleared.FileAttributes == 0) cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &cleared, sizeof cleared)) return FALSE;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition)) return TRUE;
    const DWORD error = GetLastError();
    SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
    SetLastError(error);
    return FALSE;
}

BOOL delete_one_file(const std::wstring& path) {
    if (DeleteFileW(path.c_str())) return TRUE;
    if (GetLastError() != ERROR_ACCESS_DENIED) return FALSE;
    return delete_ignoring_read_only(path);
}

BOOL remove_folder(const std::wstring& path) {
    if (RemoveDirectoryW(path.c_str())) return TRUE;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        if (RemoveDirectoryW(path.c_str())) return TRUE;
    }
    SetLastError(error);
    return FALSE;
}

// Where a removal of a folder tree stopped: the system's error, at the entry `at` below the
// folder (empty for the folder itself).
struct TreeStop {
    DWORD error = 0;
    std::wstring at;
};

// Removes a real folder's content in listing order, then the folder; links go as links. No
// recursion: one search is held per level, and one path text grows and shrinks with the walk.
TreeStop remove_folder_tree(std::wstring path, const RemovalSteps& steps) {
    const std::size_t top_length = path.size();
    struct Level {
        HANDLE search;
        std::size_t length;  // of `path` while it names this folder
    };
    std::vector<Level> levels;
    WIN32_FIND_DATAW data;
    // Lists the folder that `path` names; `data` then holds its first entry.
    const auto enter = [&]() -> DWORD {
        const std::size_t length = path.size();
        path.append(L"\\*");
        HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
        path.resize(length);
        if (search == INVALID_HANDLE_VALUE) return GetLastError();
        levels.push_back({search, length});
        return 0;
    };
    // `path` names the entry where the walk stopped.
    const auto stop = [&](DWORD error) {
        for (const Level& level : levels) FindClose(level.search);
        return TreeStop{error, path.size() > top_length ? path : std::wstring()};
    };
    if (const DWORD error = enter(); error != 0) return {error, {}};
    bool taken = false;  // whether `data` has been dealt with
    for (;;) {
        if (taken && !FindNextFileW(levels.back().search, &data)) {
            // The folder's content is gone: the folder goes, and the walk climbs back up.
            FindClose(levels.back().search);
            levels.pop_back();
            if (!levels.empty() && steps.before_leaving)
                steps.before_leaving(from_wide(path.substr(levels.back().length + 1)));
            const DWORD error = remove_folder(path) ? 0 : GetLastError();
            if (levels.empty()) return {error, {}};
            if (error != 0 && error != ERROR_FILE_NOT_FOUND) return stop(error);
            path.resize(levels.back().length);
            continue;
        }
        taken = true;
        if (is_dot_name(data.cFileName)) continue;
        path.push_back(L'\\');
        path.append(data.cFileName);
        const bool is_folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        const bool is_link = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        DWORD error = 0;
        if (is_folder && !is_link) {
            error = enter();
            if (error == 0) {
                taken = false;
                continue;
            }
        } else if (is_folder) {
            if (!remove_folder(path)) error = GetLastError();
        } else if (!delete_one_file(path)) {
            error = GetLastError();
        }
        if (error != 0 && error != ERROR_FILE_NOT_FOUND) return stop(error);
        path.resize(levels.back().length);
    }
}

// Whether a program that holds a file open can be why the system refused a removal: a file
// shared without deletion, a running program's own file, a folder it keeps a file open in.
bool may_be_held_open(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED ||
           code == ERROR_DIR_NOT_EMPTY || code == ERROR_USER_MAPPED_FILE;
}

// A system error of a removal, after the path it was met at when that lies below the folder removed.
Removal os_stopped(DWORD code, const std::wstring& below = {}) {
    std::string text = os_error_text(static_cast<int>(code));
    if (!below.empty()) text = from_wide(below) + ": " + text;
    return Removal::stopped(std::move(text), may_be_held_open(code));
}

}  // namespace

namespace win32 {

DirEntry::Kind kind_of_find_data(const WIN32_FIND_DATAW& data) {
    const bool reparse = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if (reparse && (data.dwReserved0 & kNameSurrogateBit)) return DirEntry::Kind::link;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return DirEntry::Kind::folder;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return DirEntry::Kind::other;
    return DirEntry::Kind::file;
}

std::uint64_t size_of_find_data(const WIN32_FIND_DATAW& data) {
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace win32

std::string os_error_text(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message;
    if (length > 0 && buffer) message.assign(buffer, length);
    if (buffer) LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    std::string text = message.empty() ? "Unknown error " + std::to_string(code) : from_wide(message);
    return text + " (os error " + std::to_string(code) + ")";
}

bool exists(const std::string& path) {
    if (path.empty()) return false;
    const std::wstring wide = to_wide(path);
    Handle handle(open_for_metadata(wide));
    if (handle.valid()) return true;
    // A file held open without sharing (the paging file) still has metadata in its folder.
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

std::optional<std::vector<DirEntry>> list_dir(const std::string& folder, bool with_sizes) {
    if (folder.empty()) return std::nullopt;
    WIN32_FIND_DATAW data;
    const std::wstring pattern = listing_pattern(folder);
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    std::vector<DirEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        // An empty drive root has no "." entry to list; anything else did not open.
        const DWORD attributes = GetFileAttributesW(to_wide(folder).c_str());
        if (GetLastError() == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return entries;
        return std::nullopt;
    }
    do {
        if (is_dot_name(data.cFileName)) continue;
        DirEntry entry;
        entry.name = from_wide(data.cFileName);
        entry.kind = win32::kind_of_find_data(data);
        if (with_sizes) entry.size = win32::size_of_find_data(data);
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return entries;
}

// Listed by its path here (the system's listing takes no folder handle): what cannot be listed
// shows when its entries are asked for.
std::optional<ListedFolder> ListedFolder::open(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return ListedFolder(-1, path);
}

ListedFolder::ListedFolder(ListedFolder&& other) noexcept = default;
ListedFolder& ListedFolder::operator=(ListedFolder&& other) noexcept = default;
ListedFolder::~ListedFolder() = default;

std::optional<ListedFolder> ListedFolder::folder_entry(const std::string& name) const {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/") != std::string::npos)
        return std::nullopt;
    std::string path = path_;
    if (path.back() != '\\' && path.back() != '/' && path.back() != ':') path.push_back('\\');
    path += name;
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::nullopt;
    return ListedFolder(-1, std::move(path));
}

std::optional<std::vector<DirEntry>> ListedFolder::entries(bool with_sizes) const {
    return list_dir(path_, with_sizes);
}

Status create_dirs(const std::string& path) {
    if (path.empty()) return os_failure(ERROR_PATH_NOT_FOUND);
    const std::wstring wide = to_wide(path);
    // Anything else standing there is left to CreateDirectoryW below, so that the error is its own.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ok_status();
    // Create the missing levels from the top down, after the drive or share.
    const std::string_view parent = parent_of(path);
    if (!parent.empty() && parent != path) {
        if (auto created = create_dirs(std::string(parent)); !created) return created;
    }
    if (CreateDirectoryW(wide.c_str(), nullptr)) return ok_status();
    const DWORD error = GetLastError();
    const DWORD now = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ALREADY_EXISTS && now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY))
        return ok_status();
    return os_failure(error);
}

Status rename_replacing(const std::string& from, const std::string& to) {
    // One rename by the file system: no MOVEFILE_COPY_ALLOWED.
    if (!MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return last_failure();
    return ok_status();
}

Status delete_file(const std::string& path) {
    if (!delete_one_file(to_wide(path))) return last_failure();
    return ok_status();
}

// The path is taken as written here: no walk judges the links on the way.
Removal remove_tree(const std::string& path, const std::string&, const std::function<bool(const OpenFolder&)>& allowed,
                    const RemovalSteps& steps) {
    std::wstring wide = to_wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return os_stopped(GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!delete_one_file(wide)) return os_stopped(GetLastError());
        return Removal::done();
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (!remove_folder(wide)) return os_stopped(GetLastError());
        return Removal::done();
    }
    // Judged by its path here: the folder is not held open for the removal.
    if (allowed && !allowed(OpenFolder(-1, path)))
        return Removal::stopped("удаление этой папки не разрешено; ничего не удалено", false);
    while (wide.size() > 1 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    if (const TreeStop stop = remove_folder_tree(std::move(wide), steps); stop.error != 0)
        return os_stopped(stop.error, stop.at);
    return Removal::done();
}

namespace {

constexpr const char* kNotARegularFile = "это не обычный файл (канал, сокет или устройство)";

// A pipe, the console or a device name ("NUL", "COM1") opens like a file: only a file on a
// disk is one.
Result<HANDLE> open_disk_file(const std::string& path, DWORD access, DWORD disposition) {
    HANDLE file = CreateFileW(to_wide(path).c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_failure();
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return fail(kNotARegularFile);
    }
    return file;
}

}  // namespace

Status check_readable_file(const std::string& path) {
    auto file = open_disk_file(path, GENERIC_READ, OPEN_EXISTING);
    if (!file) return Failure{file.error()};
    CloseHandle(file.value());
    return ok_status();
}

Result<InputFile> InputFile::open(const std::string& path, FinalLink link) {
    if (link == FinalLink::follow) {
        auto file = open_disk_file(path, GENERIC_READ, OPEN_EXISTING);
        if (!file) return Failure{file.error()};
        return InputFile(reinterpret_cast<std::intptr_t>(file.value()));
    }
    // The name itself is opened, a link there included, and judged by what was opened.
    HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_failure();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        const auto failure = last_failure();
        CloseHandle(file);
        return failure;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        CloseHandle(file);
        return os_failure(ERROR_CANT_ACCESS_FILE);
    }
    if (GetFileType(file) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        return fail(kNotARegularFile);
    }
    return InputFile(reinterpret_cast<std::intptr_t>(file));
}

Result<std::uint64_t> InputFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return last_failure();
    return static_cast<std::uint64_t>(size.QuadPart);
}

Result<std::size_t> InputFile::read_at(std::uint64_t offset, void* data, std::size_t size) const {
    auto* bytes = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const std::uint64_t at = offset + got;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = size - got;
        const DWORD piece = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(handle_), bytes + got, piece, &read, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return last_failure();
        }
        if (read == 0) break;
        got += read;
    }
    return got;
}

void InputFile::close() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

Result<OutputFile> OutputFile::create(const std::string& path) {
    auto file = open_disk_file(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (!file) return Failure{file.error()};
    return OutputFile(reinterpret_cast<std::intptr_t>(file.value()));
}

Status OutputFile::write(const void* data, std::size_t size) { return win32::write_all(handle_, data, size); }

// Windows keeps no execute permission on files.
Status OutputFile::set_owner_executable() { return ok_status(); }

Status OutputFile::close() {
    if (handle_ == -1) return ok_status();
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    handle_ = -1;
    if (!CloseHandle(file)) return last_failure();
    return ok_status();
}

bool same_file(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    Handle x(open_for_metadata(to_wide(a)));
    Handle y(open_for_metadata(to_wide(b)));
    if (!x.valid() || !y.valid()) return false;
    BY_HANDLE_FILE_INFORMATION ix{}, iy{};
    if (!GetFileInformationByHandle(x.get(), &ix) || !GetFileInformationByHandle(y.get(), &iy)) return false;
    return ix.dwVolumeSerialNumber == iy.dwVolumeSerialNumber && ix.nFileIndexHigh == iy.nFileIndexHigh &&
           ix.nFileIndexLow == iy.nFileIndexLow;
}

bool is_dir(const std::string& path) {
    if (path.empty()) return false;
    Handle handle(open_for_metadata(to_wide(path)));
    BY_HANDLE_FILE_INFORMATION info{};
    return handle.valid() && GetFileInformationByHandle(handle.get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

bool same_text_nocase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring without_trailing_separators(std::wstring path) {
    // A drive root keeps its separator: "C:\".
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

// The final path of an existing object, links followed, in its plain drive or share form.
std::optional<std::wstring> final_path(const std::wstring& path) {
    Handle handle(open_for_metadata(path));
    if (!handle.valid()) return std::nullopt;
    std::wstring buffer(1024, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length + 1);
    }
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + buffer.substr(8);
    if (buffer.rfind(L"\\\\?\\", 0) == 0) return buffer.substr(4);
    return buffer;
}

// Absolute, "." and ".." taken away, links followed for the longest leading part that
// exists and the rest as written; none when the path cannot be made absolute.
std::optional<std::wstring> resolved_path(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const std::wstring wide = to_wide(path);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return std::nullopt;
    full.resize(length);
    std::string head = from_wide(without_trailing_separators(full));
    std::string tail;
    for (;;) {
        if (auto resolved = final_path(to_wide(head))) {
            if (!tail.empty() && !resolved->empty() && resolved->back() == L'\\') resolved->pop_back();
            return without_trailing_separators(*resolved + to_wide(tail));
        }
        const std::string_view parent = parent_of(head);
        if (parent.empty() || parent == head) return without_trailing_separators(full);
        tail = "\\" + std::string(file_name_of(head)) + tail;
        head = std::string(parent);
    }
}

}  // namespace

bool holds_path(const std::string& folder, const std::string& path) {
    const auto outer = resolved_path(folder);
    const auto inner = resolved_path(path);
    if (!outer || !inner) return true;
    const std::string outer_text = from_wide(*outer);
    std::string at = from_wide(*inner);
    while (!at.empty()) {
        if (same_text_nocase(to_wide(at), *outer) || same_file(at, outer_text)) return true;
        const std::string_view parent = parent_of(at);
        if (parent == at) break;
        at = std::string(parent);
    }
    return false;
}

bool is_filesystem_root(const std::string& path) {
    if (path.empty()) return false;
    // "C:", "C:\", "\\server\share\": nothing but a drive or share and separators.
    if (file_name_of(path).empty() && parent_of(path).empty()) return true;
    // A link to a drive's root is judged by where it leads.
    const auto resolved = resolved_path(path);
    if (!resolved) return false;
    wchar_t volume[MAX_PATH * 4];
    if (!GetVolumePathNameW(resolved->c_str(), volume, MAX_PATH * 4)) return false;
    std::wstring a(*resolved), b(volume);
    while (!a.empty() && (a.back() == L'\\' || a.back() == L'/')) a.pop_back();
    while (!b.empty() && b.back() == L'\\') b.pop_back();
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

namespace {

// A link or junction met where the extraction would create a folder or a file.
constexpr DWORD kLinkInTheWay = ERROR_CANT_RESOLVE_FILENAME;

bool is_reparse_point(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

// Reached by its path: the links on the way are the system's to follow.
Result<OpenFolder> OpenFolder::open(const std::string& path, const std::string&) {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_failure();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return os_failure(ERROR_DIRECTORY);
    return OpenFolder(-1, path);
}

Result<OpenFolder> OpenFolder::make(const std::string& path, const std::string& trusted_base) {
    if (auto created = create_dirs(path); !created) return fail(created.error());
    return open(path, trusted_base);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = -1;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
    return *this;
}

OpenFolder::~OpenFolder() = default;

Result<OpenFolder> OpenFolder::make_folder(const std::string& name) const {
    const std::string path = join_path(path_, name);
    if (is_reparse_point(path)) return os_failure(kLinkInTheWay);
    if (auto created = create_dirs(path); !created) return fail(created.error());
    return OpenFolder(-1, path);
}

std::optional<OpenFolder> OpenFolder::folder_entry(const std::string& name) const {
    const std::string path = join_path(path_, name);
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::nullopt;
    return OpenFolder(-1, path);
}

Status OpenFolder::move_entry(const std::string& name, const OpenFolder& to, const std::string& to_name) const {
    return rename_replacing(join_path(path_, name), join_path(to.path_, to_name));
}

bool OpenFolder::holds(const std::string& path) const { return holds_path(path_, path); }

bool OpenFolder::is_filesystem_root() const { return platform::is_filesystem_root(path_); }

}  // namespace korvelin::platform
