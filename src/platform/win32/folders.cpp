#include "platform/folders.h"

#include "platform/win32/wide_text.h"

namespace korvelin::platform {

std::string install_root(const Env&) { return "C:\\KORVELIN"; }

std::string downloads_dir(const Env& env) { return install_root(env) + "\\downloads"; }

std::optional<std::filesystem::path> window_state_file(const Env& env) {
    const auto appdata = env.var("APPDATA");
    if (!appdata || appdata->empty()) return std::nullopt;
    return std::filesystem::path(win32::to_wide(*appdata)) / L"ru.korvelin.launcher" / L".window-state.json";
}

}  // namespace korvelin::platform
