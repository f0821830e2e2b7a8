#pragma once
// The page in window "main": the web view that fills the window's client area, made by the
// web view's backend (webview2_view.h) once the window exists and the runtime is found.

#include <memory>

#include "app/config.h"
#include "commands/context.h"
#include "env.h"
#include "result.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/webview2_view.h"
#include "shell/win32/win32_window.h"
#include "shell/window_state.h"

namespace korvelin::shell {

/// Starts making the web view in `window` with `runtime`, showing `background` until the page
/// paints, and sets `context.events` to it. A failure (its reason) ends the start as a window
/// that could not be set up; one found later, once the runtime answers, ends it the same way
/// (end_failed_start) on the main thread.
Result<std::unique_ptr<PageView>> create_page_view(const app::AppContext& app, Win32Window& window,
                                                   const WebView2Runtime& runtime, commands::Context& context,
                                                   const Env& env, Rgb background);

}  // namespace korvelin::shell
