/*
 * Turns one JSON message from the page into a call and gives it to a shell built-in or to the
 * command dispatcher. Invalid messages, unknown names and failing built-ins are all rejected
 * through the same answer.
 */
#include "shell/page_calls.h"

#include <nlohmann/json.hpp>

#include "ipc/dispatcher.h"
#include "shell/builtins.h"

namespace korvelin::shell {

void serve_page_call(const std::string& message_json, const ipc::Reply& answer, const app::AppContext& app,
                     EventListeners& listeners, Window& window, commands::Context& ctx) {
    // Parsing with exceptions off: bad JSON gives a discarded value, which is not an object and so
    // is rejected below.
    const auto message = nlohmann::json::parse(message_json, nullptr, false);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        answer.reject("a call needs a command name");
        return;
    }
    ipc::Call call;
    call.name = message["cmd"].get<std::string>();
    // raw takes precedence; when it is present, args is not read. With neither key present,
    // call.args keeps its default.
    if (message.contains("raw")) call.raw_payload = true;
    else if (message.contains("args")) call.args = message["args"];

    if (is_builtin_name(call.name)) {
        const auto result = run_builtin(app, call.name, call.args, listeners, window);
        if (result.ok) answer.resolve(result.json_or_error);
        else answer.reject(result.json_or_error);
        return;
    }
    // A false result means no command has this name; the call is rejected here, so the page still
    // gets its one answer.
    if (!ipc::dispatch_command(call, answer, ctx)) answer.reject(ipc::unknown_command_text(call.name));
}

}  // namespace korvelin::shell
