#pragma once
// How a start of the Windows launcher that cannot go on ends.

#include <string>

#include "env.h"

namespace korvelin::shell {

/// Ends the start with exit code 101: "setting up the application failed" with `reason` to the
/// launcher log, and a message box naming the WebView2 runtime for the user, since a GUI
/// program's standard error is seen by no one. Call on the main thread.
[[noreturn]] void end_failed_start(const Env& env, const std::string& reason);

}  // namespace korvelin::shell
