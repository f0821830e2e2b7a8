#include "platform/log_folder.h"

namespace korvelin::platform {

std::optional<std::filesystem::path> log_folder(const Env& env) {
    std::filesystem::path base;
    if (auto state = env.var("XDG_STATE_HOME"); state && !state->empty()) {
        base = *state;
    } else if (auto home = env.var("HOME"); home && !home->empty()) {
        base = std::filesystem::path(*home) / ".local" / "state";
    } else {
        return std::nullopt;
    }
    return base / "korvelin-launcher" / "logs";
}

std::FILE* open_for_append(const std::filesystem::path& file) { return std::fopen(file.c_str(), "ab"); }

}  // namespace korvelin::platform
