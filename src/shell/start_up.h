#pragma once
// The steps of the launcher's start and end that every backend takes alike.

#include <optional>
#include <string>
#include <string_view>

#include "app/config.h"
#include "env.h"

namespace korvelin::shell {

/// The exit code of a start that cannot go on.
inline constexpr int kStartFailed = 101;

/// The application's configuration, built on a thread of its own with an 8 MiB stack; none
/// when that failed, with the reason written to the standard error.
std::optional<app::AppContext> build_configuration();

/// Whether one of the arguments after the program's name is `wanted`.
bool has_argument(int argc, char** argv, std::string_view wanted);

/// The working folder, empty when it cannot be read.
std::string working_folder();

/// The setup hook: creates the fixed root folder and ignores every failure of that.
void on_setup(const Env& env);

/// Ends the process with exit code 0 once the window has gone. Asynchronous commands still
/// running are abandoned: transfers are dropped with the network thread, then queued tasks with
/// the runtime, whose running tasks are joined; nothing of theirs outlives what they use.
[[noreturn]] void end_process();

}  // namespace korvelin::shell
