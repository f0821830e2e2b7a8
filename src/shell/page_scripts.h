#pragma once
// The scripts the shell puts into its own pages before any page script runs, and the script
// that hands native events to the page. The first two are kept as script files of their own
// (bridge_script.js, void_colour_script.js) and compiled in; a backend gives only its
// transport: `post` is a script expression for a function that sends one message to the shell
// and returns a promise of the answer, read once before any page script runs.

#include <string>
#include <string_view>
#include <vector>

#include "env.h"
#include "shell/event_listeners.h"
#include "shell/window_state.h"

namespace korvelin::shell {

/// The bridge object window.korvelinShell: invoke, the event callbacks and the platform values
/// (the install root and the path separator). Every call it posts carries `frame_key`.
std::string bridge_script(std::string_view post, const std::string& frame_key, const Env& env);

/// Posts {key, colour} with the page's void colour (--bg-void) whenever its theme changes.
std::string void_colour_script(std::string_view post, const std::string& frame_key);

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

/// The two script files as they are, placeholders and all.
std::string_view bridge_script_source();
std::string_view void_colour_script_source();

}  // namespace korvelin::shell
