#include "platform/self.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace korvelin::platform {

std::optional<std::string> own_executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        // A full buffer means the path was cut short.
        if (length < buffer.size()) return win32::from_wide(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 4);
    }
    return std::nullopt;
}

}  // namespace korvelin::platform
