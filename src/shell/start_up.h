#pragma once
// The steps of the launcher's start and end that every backend takes alike.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "env.h"
#include "shell/single_instance.h"
#include "shell/window.h"

namespace korvelin::shell {

/// The exit code of a start that cannot go on.
inline constexpr int kStartFailed = 101;

/// The application's configuration, built on a thread of its own with an 8 MiB stack; none
/// when that failed, with the reason written to the standard error.
std::optional<app::AppContext> build_configuration();

/// Whether one of the arguments after the program's name is `wanted`.
bool has_argument(int argc, char** argv, std::string_view wanted);

/// Hands this start's arguments and working folder to the running instance of this user and
/// profile; true when one took them, and this start ends with exit code 0. Otherwise `guard`
/// serves the later starts, each of which brings `*window` forward once the caller has set it;
/// `window` must outlive `guard`.
bool handed_over_to_running_instance(SingleInstanceGuard& guard, std::vector<std::string> args, Window* const* window);

/// The setup hook: creates the fixed root folder and ignores every failure of that.
void on_setup(const Env& env);

/// Ends the process with exit code 0 once the window has gone. Asynchronous commands still
/// running are abandoned: transfers are dropped with the network thread, then queued tasks with
/// the runtime, whose running tasks are joined; nothing of theirs outlives what they use.
[[noreturn]] void end_process();

}  // namespace korvelin::shell
