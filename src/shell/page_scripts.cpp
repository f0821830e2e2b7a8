#include "shell/page_scripts.h"

#include <nlohmann/json.hpp>

#include "json_text.h"
#include "platform/folders.h"

namespace korvelin::shell {

namespace {

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// The transport and the key first: what the page's platform values hold is never read as a name.
std::string with_transport(std::string_view source, std::string_view post, const std::string& frame_key) {
    return replace_all(replace_all(std::string(source), "__POST__", std::string(post)), "__FRAME_KEY__",
                       json_string(frame_key));
}

}  // namespace

std::string bridge_script(std::string_view post, const std::string& frame_key, const Env& env) {
    nlohmann::json platform = {{"installRoot", platform::install_root(env)},
                               {"separator", std::string(1, platform::kSeparator)}};
    return replace_all(with_transport(bridge_script_source(), post, frame_key), "__PLATFORM__", platform.dump());
}

std::string void_colour_script(std::string_view post, const std::string& frame_key) {
    return with_transport(void_colour_script_source(), post, frame_key);
}

std::string void_style_sheet(Rgb colour) {
    return ":root:not([data-theme]) { --bg-void: " + colour_text(colour) + " !important; }";
}

std::string event_delivery_script(const std::vector<PageEvent>& events, const EventListeners& listeners) {
    std::string script = "window.korvelinShell&&window.korvelinShell.__deliver([";
    bool any = false;
    for (const auto& e : events) {
        const auto ids = listeners.handlers(e.event);
        if (ids.empty()) continue;
        if (any) script += ',';
        any = true;
        script += "{\"event\":" + json_string(e.event) + ",\"ids\":" + nlohmann::json(ids).dump() +
                  ",\"payload\":" + e.payload_json + "}";
    }
    script += "])";
    return any ? script : std::string();
}

}  // namespace korvelin::shell
