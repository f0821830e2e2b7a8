#include "platform/posix/base_folders.h"

namespace korvelin::platform {

std::optional<std::filesystem::path> base_folder(const Env& env, const char* variable, const char* under_home) {
    if (auto value = env.var(variable); value && !value->empty()) return std::filesystem::path(*value);
    if (auto home = env.var("HOME"); home && !home->empty()) return std::filesystem::path(*home) / under_home;
    return std::nullopt;
}

}  // namespace korvelin::platform
