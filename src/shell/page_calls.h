#pragma once
// A call of the page as the bridge script posts it: {cmd, args}, or {cmd, raw} when it sent
// bytes. A shell built-in ("plugin:<module>|<command>") is served here, any other name by the
// dispatcher; the backend only carries the message in and the answer out.

#include <string>

#include "app/config.h"
#include "commands/context.h"
#include "ipc/call.h"
#include "shell/event_listeners.h"
#include "shell/window.h"

namespace korvelin::shell {

/// Answers the call in `message_json` through `answer`, exactly once: at once, or later from
/// another thread for an asynchronous command.
void serve_page_call(const std::string& message_json, const ipc::Reply& answer, const app::AppContext& app,
                     EventListeners& listeners, Window& window, commands::Context& ctx);

}  // namespace korvelin::shell
