#pragma once
// The page in window "main": the web view that fills the window's client area, made by the
// web view's backend once the window exists and the runtime is found.

#include <memory>

#include "app/config.h"
#include "commands/context.h"
#include "env.h"
#include "result.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/win32_window.h"

namespace korvelin::shell {

/// What the backend gives the window: the content it is to be told of, and what it needs kept
/// alive while the window runs. The view sets `context.events` for the commands' events.
struct PageView {
    std::unique_ptr<WindowContent> content;  // none: the window shows its background only
};

/// Creates the web view in `window` with `runtime`, loading the page of `app`. A failure (in
/// the user's words) ends the start as a window that could not be set up. A failure found later,
/// once the runtime answers, is reported through `start_failed` on the main thread.
Result<PageView> create_page_view(const app::AppContext& app, Win32Window& window, const WebView2Runtime& runtime,
                                  commands::Context& context, const Env& env);

}  // namespace korvelin::shell
