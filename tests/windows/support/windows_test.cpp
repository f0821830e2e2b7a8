/*
 * Helpers for the Windows tests: UTF-8 and UTF-16 conversion, temporary folders that remove
 * themselves, writing and reading files, making shortcuts, clearing desktop shortcuts, building a
 * context around a given APPDATA, and reading the launcher's log. Callers pass every path as a
 * UTF-8 std::string, and each helper converts it with wide() just before the Windows or filesystem
 * call. Paths with non-ASCII letters, such as the temporary folders' own names, therefore reach
 * the system intact.
 */
#include "support/windows_test.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace korvelin::wintest {
namespace fs = std::filesystem;

// Converts in two passes: a sizing call with no output buffer, then the real conversion into a
// string of that size. The length is passed explicitly, so no terminator is counted. An empty
// input returns at once, because a zero-length conversion fails and would report zero.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

// Same two-pass shape in the other direction. For example, L"é" yields 2 bytes.
std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string out(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

// The name joins the temp path, the process id and a per-process counter, so folders never collide
// within or across test processes. For example, the second folder made in process 4242 ends in
// "4242-1". The name holds non-ASCII letters, so path_ keeps it as UTF-8.
TempDir::TempDir() {
    static std::atomic<int> counter{0};
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base) + L"korvelin тест " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(counter++);
    fs::create_directories(folder);
    path_ = utf8(folder);
}

// Any error in the removal is swallowed, so a destructor never throws.
TempDir::~TempDir() { remove_all(path_); }

// Errors go into ec rather than throwing. symlink_status is used, so a link to a directory is not
// descended into; only a real directory has its contents' attributes reset first.
void remove_all(const std::string& path) {
    std::error_code ec;
    const std::wstring target = wide(path);
    // Read-only files would stop the removal.
    if (fs::is_directory(fs::symlink_status(target, ec)))
        for (auto it = fs::recursive_directory_iterator(target, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    // The target itself may also be read-only, whether a file or the folder.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(target, ec);
}

// binary and trunc make the file hold exactly these bytes, with no newline translation and no
// leftover tail. A stream failure throws with the path in the message.
void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(fs::path(wide(path)), std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Gives the file its length by moving the pointer and setting the end, without writing any data.
// For example, size 4096 yields a 4096-byte file.
void write_sized_file(const std::string& path, std::uint64_t size) {
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
}

// A file that cannot be opened gives nullopt, while an empty file gives an empty string, so
// callers can tell the two apart.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(fs::path(wide(path)), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void make_dirs(const std::string& path) { fs::create_directories(fs::path(wide(path))); }

// Any attributes at all count, so this is true for folders as well as files.
bool path_exists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// 32768 wide characters covers the longest extended-length path, so the name is not truncated.
std::string own_path() {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    return utf8(std::wstring(buffer, length));
}

// The folder of the running test executable, without a trailing backslash. The helper programs are
// found there.
std::string programs_folder() {
    const std::string self = own_path();
    return self.substr(0, self.find_last_of('\\'));
}

// COM is uninitialized only if this call initialized it; S_FALSE counts as success and also needs
// balancing. Each step runs only if the previous one succeeded. Both interfaces are released
// before any exception is thrown.
void create_shortcut(const std::string& shortcut, const std::string& target) {
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link));
    if (SUCCEEDED(result)) result = link->SetPath(wide(target).c_str());
    if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) result = file->Save(wide(shortcut).c_str(), TRUE);
    if (file) file->Release();
    if (link) link->Release();
    if (SUCCEEDED(initialized)) CoUninitialize();
    if (FAILED(result)) throw std::runtime_error("cannot create the shortcut " + shortcut);
}

namespace {

// Returns an empty string if the folder cannot be resolved. CoTaskMemFree accepts the null path
// left by a failure.
std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = utf8(path);
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

std::string user_desktop() { return known_folder(FOLDERID_Desktop); }
std::string public_desktop() { return known_folder(FOLDERID_PublicDesktop); }

// Each desktop is created if missing. Only files whose extension is .lnk, compared
// case-insensitively, are removed; their attributes are reset first. Errors are ignored
// throughout.
void clear_desktops() {
    for (const std::string& desktop : {user_desktop(), public_desktop()}) {
        std::error_code ec;
        fs::create_directories(fs::path(wide(desktop)), ec);
        for (const auto& entry : fs::directory_iterator(fs::path(wide(desktop)), ec)) {
            std::wstring extension = entry.path().extension().wstring();
            for (auto& c : extension) c = towlower(c);
            if (extension == L".lnk") {
                SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
                fs::remove(entry.path(), ec);
            }
        }
    }
}

commands::Context context_with_appdata(const std::string& appdata) {
    commands::Context ctx;
    ctx.env = Env::with_vars({{"APPDATA", appdata}});
    return ctx;
}

// Splits on '\n' and strips the 26-byte timestamp prefix from each line longer than that. Shorter
// lines are kept whole. A trailing newline adds no empty final line.
std::vector<std::string> log_lines(const std::string& appdata) {
    std::vector<std::string> lines;
    const auto text = read_file(appdata + "\\korvelin-launcher\\logs\\launcher.log");
    if (!text) return lines;
    std::size_t start = 0;
    while (start < text->size()) {
        const std::size_t end = text->find('\n', start);
        std::string line = text->substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "[YYYY-MM-DD hh:mm:ss UTC] " is 26 bytes.
        lines.push_back(line.size() > 26 ? line.substr(26) : line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace korvelin::wintest
