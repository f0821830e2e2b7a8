#include "platform/environment.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace korvelin::platform {

std::optional<std::string> process_variable(const std::string& name) {
    const std::wstring wide_name = win32::to_wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);  // the size needed, terminator included
    }
    // A value that is not text cannot be named in UTF-8 without changing it.
    if (!win32::is_valid_wide(value)) return std::nullopt;
    return win32::from_wide(value);
}

}  // namespace korvelin::platform

namespace korvelin::platform {

// The profile folder comes from USERPROFILE there; the user database adds nothing to it.
std::optional<std::string> account_home_folder() { return std::nullopt; }

}  // namespace korvelin::platform
