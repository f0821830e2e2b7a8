/*
 * Asks the shell for a known folder's path and returns it converted from wide text.
 */
#include "platform/win32/known_folder.h"

#include "platform/win32/wide_text.h"

namespace korvelin::platform::win32 {

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT got = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::string> folder;
    // An empty path counts as unknown, like a failed call.
    if (SUCCEEDED(got) && path && *path) folder = from_wide(path);
    CoTaskMemFree(path);  // also when the call failed, as documented
    return folder;
}

}  // namespace korvelin::platform::win32
