#pragma once
// The process environment as the native code sees it: variables and the clock.
// Passed in everywhere so that tests can give their own.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace korvelin {

struct Env {
    std::function<std::optional<std::string>(const std::string&)> lookup;
    std::function<std::chrono::system_clock::time_point()> clock;
    /// The home folder of the account the process runs as, from the user database; none when
    /// it cannot be told.
    std::function<std::optional<std::string>()> account_home;

    std::optional<std::string> var(const std::string& name) const;
    std::chrono::system_clock::time_point now() const;
    std::optional<std::string> user_home() const;

    /// The real process environment and system clock.
    static Env process();
    /// A fixed set of variables and the system clock, no account home (tests).
    static Env with_vars(std::map<std::string, std::string> vars);
};

}  // namespace korvelin
