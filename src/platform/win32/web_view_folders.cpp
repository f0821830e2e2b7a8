#include "platform/web_view_folders.h"

#include <windows.h>

#include "platform/win32/known_folder.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform {

namespace {

std::filesystem::path temporary_folder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return std::filesystem::path(L"C:\\Windows\\Temp");
    return std::filesystem::path(std::wstring(buffer, length));
}

}  // namespace

// The local (never the roaming) application data: the web view's storage and caches are large
// and tied to this machine. The web view keeps its caches inside its user data folder.
WebViewFolders web_view_folders(const Env&, const std::string& identifier) {
    const auto local = win32::known_folder(FOLDERID_LocalAppData);
    const std::filesystem::path base = local ? std::filesystem::path(win32::to_wide(*local)) : temporary_folder();
    const auto folder = base / win32::to_wide(identifier);
    return {folder, folder};
}

}  // namespace korvelin::platform
