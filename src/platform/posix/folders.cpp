/*
 * Builds the launcher's fixed locations from the environment: the install root from the first home
 * folder, downloads beneath it, and the window-state file under the config base, or none when that
 * base is not found.
 */
#include "platform/folders.h"

#include "platform/known_folders.h"
#include "platform/posix/base_folders.h"

namespace korvelin::platform {

std::string install_root(const Env& env) {
    // Without HOME the account's own home holds it, never the system root.
    const auto homes = home_folders(env);
    // No home folder at all gives a root-level folder.
    if (homes.empty()) return "/KORVELIN";
    const std::string& home = homes.front();
    // The slash is added only when missing, so both "/home/u" and "/home/u/" give
    // "/home/u/KORVELIN".
    return home.back() == '/' ? home + "KORVELIN" : home + "/KORVELIN";
}

std::string downloads_dir(const Env& env) { return install_root(env) + "/downloads"; }

std::optional<std::string> window_state_file(const Env& env) {
    const auto base = base_folder(env, "XDG_CONFIG_HOME", ".config");
    if (!base) return std::nullopt;
    // The config base must resolve, or there is no window-state file.
    return (*base / "ru.korvelin.launcher" / ".window-state.json").string();
}

}  // namespace korvelin::platform
