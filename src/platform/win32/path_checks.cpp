#include "platform/path_checks.h"

#include <windows.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform {

using win32::from_wide;
using win32::to_wide;

Status path_fits(const std::string& path) {
    // The longest path the wide calls take, and the longest name a component may have.
    constexpr std::size_t kLongestPath = 32767, kLongestName = 255;
    const std::wstring wide = to_wide(path);
    if (wide.size() >= kLongestPath) return fail(os_error_text(ERROR_FILENAME_EXCED_RANGE));
    for (std::size_t start = 0; start <= wide.size();) {
        const auto separator = wide.find_first_of(L"\\/", start);
        const auto end = separator == std::wstring::npos ? wide.size() : separator;
        if (end - start > kLongestName) return fail(os_error_text(ERROR_FILENAME_EXCED_RANGE));
        start = end + 1;
    }
    return ok_status();
}

bool is_mount_point(const std::string& path) {
    if (path.empty() || !is_filesystem_root(path)) return false;
    // A volume mounted in a folder has a folder above it; a drive's root has none.
    wchar_t volume[MAX_PATH * 4];
    if (!GetVolumePathNameW(to_wide(path).c_str(), volume, MAX_PATH * 4)) return false;
    return !parent_of(from_wide(volume)).empty();
}

}  // namespace korvelin::platform
