/*
 * Builds the text of the scripts and the style sheet injected into the page, and the script or
 * JSON messages that carry event batches and answers to it. Script sources hold placeholders that
 * are replaced in a fixed order: transport, frame key and own pages first, then platform values.
 * Events are batched by event_batch, which keeps only events that have listeners and pairs each
 * with its handler ids.
 */
#include "shell/page_scripts.h"

#include <nlohmann/json.hpp>

#include "json_text.h"
#include "platform/folders.h"

namespace korvelin::shell {

namespace {

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again; replacing "a" with "aa" in "a-a" gives "aa-aa".
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

std::string transport_script(const Transport& transport) {
    return std::string("{ kind: ") + (transport.kind == Transport::Kind::reply ? "\"reply\"" : "\"message\"") +
           ", channel: " + transport.channel + " }";
}

// The transport, the key and the addresses first: what the page's platform values hold is
// never read as a name.
std::string with_transport(std::string_view source, const Transport& transport, const std::string& frame_key,
                           const std::vector<std::string>& own_pages) {
    std::string script = replace_all(std::string(source), "__TRANSPORT__", transport_script(transport));
    // json_string quotes the key, so it lands in the script as a string literal.
    script = replace_all(std::move(script), "__FRAME_KEY__", json_string(frame_key));
    return replace_all(std::move(script), "__OWN_PAGES__", nlohmann::json(own_pages).dump());
}

// [{event, ids, payload}, ...] for the events that have listeners; empty when none has.
std::string event_batch(const std::vector<PageEvent>& events, const EventListeners& listeners) {
    std::string batch = "[";
    bool any = false;
    for (const auto& e : events) {
        // The handler ids registered for this event name; an event with none is left out of the
        // batch.
        const auto ids = listeners.handlers(e.event);
        if (ids.empty()) continue;
        if (any) batch += ',';
        any = true;
        batch += "{\"event\":" + json_string(e.event) + ",\"ids\":" + nlohmann::json(ids).dump() +
                 ",\"payload\":" + e.payload_json + "}";
    }
    batch += "]";
    // Empty rather than "[]", so callers can skip sending anything at all.
    return any ? batch : std::string();
}

}  // namespace

std::string bridge_script(const Transport& transport, const std::string& frame_key,
                          const std::vector<std::string>& own_pages, const Env& env) {
    nlohmann::json platform = {{"installRoot", platform::install_root(env)},
                               {"separator", std::string(1, platform::kSeparator)}};
    // __PLATFORM__ is replaced last, after with_transport has already run on the source.
    return replace_all(with_transport(bridge_script_source(), transport, frame_key, own_pages), "__PLATFORM__",
                       platform.dump());
}

std::string void_colour_script(const Transport& transport, const std::string& frame_key,
                               const std::vector<std::string>& own_pages) {
    return with_transport(void_colour_script_source(), transport, frame_key, own_pages);
}

std::string void_style_sheet(Rgb colour) {
    // Applies only while the root element has no data-theme attribute, and !important makes it
    // override the page's own value of --bg-void.
    return ":root:not([data-theme]) { --bg-void: " + colour_text(colour) + " !important; }";
}

std::string event_delivery_script(const std::vector<PageEvent>& events, const EventListeners& listeners) {
    const std::string batch = event_batch(events, listeners);
    // The guard makes the script do nothing on a document where the bridge object is not defined.
    return batch.empty() ? batch : "window.korvelinShell&&window.korvelinShell.__deliver(" + batch + ")";
}

std::string event_batch_message_json(const std::vector<PageEvent>& events, const EventListeners& listeners) {
    const std::string batch = event_batch(events, listeners);
    // The same batch is wrapped as a JSON message under "events"; with no listened-to events the
    // result is empty.
    return batch.empty() ? batch : "{\"events\":" + batch + "}";
}

std::string message_answer_json(std::uint64_t id, bool ok, const std::string& payload) {
    // A value that is not JSON is refused here, whole, rather than breaking the message.
    if (ok && !nlohmann::json::accept(payload)) return message_answer_json(id, false, "the answer is not valid JSON");
    return "{\"id\":" + std::to_string(id) +
           ",\"ok\":" + (ok ? "true,\"value\":" + payload : "false,\"error\":" + json_string(payload)) + "}";
}

}  // namespace korvelin::shell
