/*
 * Collects the user's home folders: the home variable's value, then the account's own home, each
 * kept only when set, non-empty and absolute.
 */
#include "platform/known_folders.h"

#include <filesystem>

namespace korvelin::platform {
namespace {

bool absolute(const std::optional<std::string>& folder) {
    return folder && !folder->empty() && std::filesystem::path(*folder).is_absolute();
}

}  // namespace

std::optional<std::string> home_variable(const Env& env) {
    auto home = env.var(kHomeVariable);
    if (!absolute(home)) return std::nullopt;
    return home;
}

std::vector<std::string> home_folders(const Env& env) {
    std::vector<std::string> homes;
    if (auto home = home_variable(env)) homes.push_back(*home);
    // Only the first entry is compared, so an account home equal to the variable's value is not
    // added a second time.
    if (auto account = env.user_home(); absolute(account) && (homes.empty() || homes[0] != *account))
        homes.push_back(*account);
    return homes;
}

}  // namespace korvelin::platform
