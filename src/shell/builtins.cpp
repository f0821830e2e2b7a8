/*
 * Answers the shell's built-in operations by name once the page's grant allows them: app identity
 * from the context, listen and unlisten on the shared listener table, and window actions or
 * queries. Each answer pairs an ok flag with JSON text or an error message.
 */
#include "shell/builtins.h"

#include "ipc/call.h"
#include "json_text.h"

namespace korvelin::shell {

namespace {

BuiltinAnswer ok_null() { return {true, "null"}; }
BuiltinAnswer refuse(std::string text) { return {false, std::move(text)}; }

// Gives nothing when the arguments are not an object, lack the key, or hold a non-integer there; a
// float such as 3.0 counts as non-integer.
std::optional<std::int64_t> handler_id(const nlohmann::json& args, const char* key) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

std::optional<std::string> event_name(const nlohmann::json& args) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find("event");
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

BuiltinAnswer run_builtin(const app::AppContext& context, std::string_view name, const nlohmann::json& args,
                          EventListeners& listeners, Window& window) {
    // The grant check comes first, so a refused name touches no listener and no window.
    if (!app::is_granted(context, name))
        return refuse(std::string(name) + " not allowed: the page is not granted this operation");

    if (name == "plugin:app|version") return {true, json_string(context.identity.version)};
    if (name == "plugin:app|name") return {true, json_string(context.identity.product_name)};

    if (name == "plugin:event|listen" || name == "plugin:event|unlisten") {
        const bool listen = name == "plugin:event|listen";
        const auto event = event_name(args);
        // Listen reads its id from "handler", unlisten from "eventId"; listen answers with the id
        // as JSON text, so handler 7 gives "7".
        const auto id = handler_id(args, listen ? "handler" : "eventId");
        if (!event || !id) return refuse(std::string(name) + ": expected an event name and a handler id");
        if (listen) {
            listeners.listen(*event, *id);
            return {true, std::to_string(*id)};
        }
        listeners.unlisten(*event, *id);
        return ok_null();
    }

    constexpr std::string_view kWindow = "plugin:window|";
    if (name.rfind(kWindow, 0) == 0) {
        const auto op = name.substr(kWindow.size());
        // The comma runs the action, then answers null.
        if (op == "close") return window.close(), ok_null();
        if (op == "minimize") return window.minimize(), ok_null();
        if (op == "maximize") return window.maximize(), ok_null();
        if (op == "unmaximize") return window.unmaximize(), ok_null();
        if (op == "start_dragging") return window.start_dragging(), ok_null();
        // Any other operation under the prefix becomes a query, its JSON value dumped as the
        // answer.
        return {true, window.query(op).dump()};
    }
    // Other granted names under "plugin:" are still refused.
    return refuse(std::string(name) + " not allowed");
}

}  // namespace korvelin::shell
