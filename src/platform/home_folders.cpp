#include "platform/known_folders.h"

namespace korvelin::platform {

std::vector<std::string> home_folders(const Env& env) {
    std::vector<std::string> homes;
    if (auto home = env.var(kHomeVariable); home && !home->empty()) homes.push_back(*home);
    if (auto account = env.user_home(); account && !account->empty() && (homes.empty() || homes[0] != *account))
        homes.push_back(*account);
    return homes;
}

}  // namespace korvelin::platform
