/*
 * Env's accessors run over its injectable function members. var and user_home answer nothing when
 * their function is empty, and now falls back to the platform wall clock. The two factories fill
 * the members for the real process or for a fixed variable map.
 */
#include "env.h"

#include "platform/clock.h"
#include "platform/environment.h"

namespace korvelin {

std::optional<std::string> Env::var(const std::string& name) const {
    if (!lookup) return std::nullopt;
    return lookup(name);
}

std::chrono::system_clock::time_point Env::now() const { return clock ? clock() : platform::wall_time(); }

std::optional<std::string> Env::user_home() const {
    if (!account_home) return std::nullopt;
    return account_home();
}

Env Env::process() {
    Env env;
    env.lookup = [](const std::string& name) { return platform::process_variable(name); };
    env.account_home = [] { return platform::account_home_folder(); };
    env.clock = [] { return platform::wall_time(); };
    return env;
}

Env Env::with_vars(std::map<std::string, std::string> vars) {
    Env env;
    // The map is moved into the lambda, which answers nullopt for any name it lacks.
    env.lookup = [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
    // account_home stays empty, so user_home answers nullopt.
    env.clock = [] { return platform::wall_time(); };
    return env;
}

}  // namespace korvelin
