#include "platform/desktop.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/files.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform {
namespace {

constexpr int kTargetBufferUnits = 1024;

template <class Interface>
struct Released {
    Interface* pointer = nullptr;
    ~Released() {
        if (pointer) pointer->Release();
    }
};

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::optional<std::string> folder;
    if (SUCCEEDED(result) && path) folder = win32::from_wide(path);
    CoTaskMemFree(path);
    return folder;
}

// The shortcut's target through the shell-link object; COM is set up by the caller.
std::optional<std::string> resolve_shortcut_target(const std::wstring& shortcut) {
    Released<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link.pointer))) ||
        !link.pointer)
        return std::nullopt;
    Released<IPersistFile> file;
    if (FAILED(link.pointer->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.pointer))) ||
        !file.pointer)
        return std::nullopt;
    if (FAILED(file.pointer->Load(shortcut.c_str(), STGM_READ))) return std::nullopt;
    wchar_t target[kTargetBufferUnits] = {};
    WIN32_FIND_DATAW data{};
    // As stored: %ProgramFiles% and the like stay unexpanded.
    if (FAILED(link.pointer->GetPath(target, kTargetBufferUnits, &data, SLGP_RAWPATH))) return std::nullopt;
    std::size_t length = 0;
    while (length < kTargetBufferUnits && target[length] != L'\0') ++length;
    if (length == 0) return std::nullopt;  // a shell item without a file-system path
    return win32::from_wide(std::wstring_view(target, length));
}

}  // namespace

std::string_view shortcut_extension() { return "lnk"; }

// The system's own desktops: the caller's variables do not name them on this system.
std::vector<std::string> desktop_folders(const Env&) {
    std::vector<std::string> folders;
    for (const KNOWNFOLDERID* id : {&FOLDERID_Desktop, &FOLDERID_PublicDesktop}) {
        if (auto folder = known_folder(*id); folder && exists(*folder)) folders.push_back(std::move(*folder));
    }
    return folders;
}

namespace {

// Only a file on a disk of a shortcut's size goes to the shell-link object, which would read
// whatever it is given.
bool shortcut_sized(const std::string& shortcut_path) {
    const auto file = InputFile::open(shortcut_path);
    if (!file) return false;
    const auto size = file.value().size();
    return size && size.value() <= kLargestShortcut;
}

}  // namespace

std::optional<std::string> read_shortcut_target(const std::string& shortcut_path) {
    if (!shortcut_sized(shortcut_path)) return std::nullopt;
    // Each resolution leaves the thread's COM state as it found it; a thread that already
    // belongs to another apartment kind is left alone and used as it is.
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    auto target = resolve_shortcut_target(win32::to_wide(shortcut_path));
    if (initialized == S_OK || initialized == S_FALSE) CoUninitialize();
    return target;
}

}  // namespace korvelin::platform
