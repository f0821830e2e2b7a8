/*
 * Builds the program's folder paths: the install root and downloads are fixed, while the
 * window-state file sits under the shell's roaming folder.
 */
#include "platform/folders.h"

#include "platform/win32/known_folder.h"

namespace korvelin::platform {

std::string install_root(const Env&) { return "C:\\KORVELIN"; }

std::string downloads_dir(const Env& env) { return install_root(env) + "\\downloads"; }

std::optional<std::string> window_state_file(const Env&) {
    const auto roaming = win32::known_folder(FOLDERID_RoamingAppData);
    // No roaming folder means no state file.
    if (!roaming) return std::nullopt;
    return *roaming + "\\ru.korvelin.launcher\\.window-state.json";
}

}  // namespace korvelin::platform
