#pragma once
// What the shell does when the process under its page ends: the page is loaded again at once,
// but a second end soon after the first asks the user before reloading, so that a page that
// kills its process at once cannot spin in a loop. Each backend shows the question its own way.

#include <chrono>
#include <optional>

namespace korvelin::shell {

/// Two ends closer than this ask the user instead of reloading at once.
inline constexpr std::chrono::seconds kCrashLoopWindow{30};

inline constexpr const char* kReloadLabel = "Перезагрузить";
inline constexpr const char* kCrashAgainText = "Страница лаунчера снова перестала работать.";
inline constexpr const char* kCrashAgainHint = "Нажмите «Перезагрузить», чтобы открыть её заново.";

class CrashPolicy {
public:
    enum class Action { reload, ask };
    Action on_end(std::chrono::system_clock::time_point now);

private:
    std::optional<std::chrono::system_clock::time_point> last_;
};

}  // namespace korvelin::shell
