#include "platform/log_folder.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/win32/wide_text.h"

namespace korvelin::platform {

std::optional<std::filesystem::path> log_folder(const Env& env) {
    const auto appdata = env.var("APPDATA");
    if (!appdata) return std::nullopt;
    return std::filesystem::path(win32::to_wide(*appdata)) / L"korvelin-launcher" / L"logs";
}

std::FILE* open_for_append(const std::filesystem::path& file) {
    HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
    if (fd == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "ab");
    if (!stream) _close(fd);
    return stream;
}

}  // namespace korvelin::platform
