#pragma once
// The scripts the shell puts into its own pages before any page script runs, and the script
// that hands native events to the page. The first two are kept as script files of their own
// (bridge_script.js, void_colour_script.js) and compiled in; a backend gives only its
// transport and the prefixes of its own pages' addresses (own_page.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "env.h"
#include "shell/event_listeners.h"
#include "shell/window_state.h"

namespace korvelin::shell {

/// How the scripts reach the shell: `channel` is a script expression for the channel object,
/// read once before any page script runs.
struct Transport {
    enum class Kind {
        reply,    // channel.postMessage(message) gives a promise of the answer
        message,  // channel.postMessage(text) sends; its "message" events bring answers, by id,
                  // and event batches (message_answer_json, event_batch_message_json)
    };
    Kind kind;
    std::string channel;
};

/// The bridge object window.korvelinShell: invoke, the event callbacks and the platform values
/// (the install root and the path separator). Installed only in a top document whose address
/// begins with one of `own_pages`; every call it posts carries `frame_key`.
std::string bridge_script(const Transport& transport, const std::string& frame_key,
                          const std::vector<std::string>& own_pages, const Env& env);

/// Posts {key, colour} with the page's void colour (--bg-void) whenever its theme changes.
std::string void_colour_script(const Transport& transport, const std::string& frame_key,
                               const std::vector<std::string>& own_pages);

/// Until the page sets its theme on the root element, its void is the one it last had, so
/// that the page's own first frames do not flash the default theme's void.
std::string void_style_sheet(Rgb colour);

struct PageEvent {
    std::string event;
    std::string payload_json;
};

/// One script that hands each event to the page's listeners of it, in order; empty when none
/// of them has a listener.
std::string event_delivery_script(const std::vector<PageEvent>& events, const EventListeners& listeners);

/// The same batch as one message of the "message" transport; empty when no event has a listener.
std::string event_batch_message_json(const std::vector<PageEvent>& events, const EventListeners& listeners);

/// The answer to call `id` as one message of the "message" transport: its JSON value
/// (`ok`), or the error text.
std::string message_answer_json(std::uint64_t id, bool ok, const std::string& payload);

/// The two script files as they are, placeholders and all.
std::string_view bridge_script_source();
std::string_view void_colour_script_source();

}  // namespace korvelin::shell
