#include "platform/runtime_folder.h"

#include <windows.h>

#include "platform/files.h"
#include "platform/win32/known_folder.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform {

// The local application data folder is the user's own: other users cannot enter it.
Result<std::string> private_runtime_folder(const Env& env) {
    const auto local = env.var("LOCALAPPDATA");
    if (!local || local->empty()) return fail("нет папки для канала запуска: не задан LOCALAPPDATA");
    const std::string folder = *local + "\\ru.korvelin.launcher\\run";
    if (auto created = create_dirs(folder); !created) return Failure{created.error()};
    return folder;
}

std::string instance_profile(const Env&) { return win32::known_folder(FOLDERID_RoamingAppData).value_or(""); }

Result<FileLock> FileLock::try_take(const std::string& path) {
    // No sharing: a second opener is refused for as long as this handle stays open.
    HANDLE file = CreateFileW(win32::to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(os_error_text(static_cast<int>(GetLastError())));
    return FileLock(reinterpret_cast<std::intptr_t>(file));
}

FileLock::~FileLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace korvelin::platform
