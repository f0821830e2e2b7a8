#include "platform/posix/base_folders.h"

#include "platform/known_folders.h"

namespace korvelin::platform {

std::optional<std::filesystem::path> base_folder(const Env& env, const char* variable, const char* under_home) {
    // A relative value would put the folder wherever the process happens to be started.
    if (auto value = env.var(variable); value && value->starts_with('/')) return std::filesystem::path(*value);
    if (auto home = home_variable(env)) return std::filesystem::path(*home) / under_home;
    return std::nullopt;
}

}  // namespace korvelin::platform
