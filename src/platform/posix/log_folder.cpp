#include "platform/log_folder.h"

#include "platform/posix/base_folders.h"

namespace korvelin::platform {

std::optional<std::filesystem::path> log_folder(const Env& env) {
    const auto base = base_folder(env, "XDG_STATE_HOME", ".local/state");
    if (!base) return std::nullopt;
    return *base / "korvelin-launcher" / "logs";
}

std::FILE* open_for_append(const std::filesystem::path& file) { return std::fopen(file.c_str(), "ab"); }

}  // namespace korvelin::platform
