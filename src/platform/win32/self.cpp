#include "platform/self.h"

#include <windows.h>
#include <shellapi.h>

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

// main's argv is in the ANSI code page, where letters outside it become "?": the wide command
// line holds the arguments as typed.
std::vector<std::string> own_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(win32::from_wide(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::string working_folder() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0 || length >= needed) return {};
    return win32::from_wide(std::wstring_view(buffer.data(), length));
}

}  // namespace korvelin::platform
