#pragma once
// Window "main" as the shell sees it, whichever backend draws it: what the commands, the
// built-ins, the single instance and the window state ask of it.

#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "shell/window_state.h"

namespace korvelin::shell {

class Window : public commands::WindowControls {
public:
    /// Moves the window with the pointer, from the press on the page that the drag began with.
    virtual void start_dragging() = 0;
    /// One fact of the window: is_maximized, is_minimized, is_fullscreen, is_visible,
    /// is_focused, title, scale_factor; anything else is its inner size.
    virtual nlohmann::json query(std::string_view what) = 0;

    virtual void show() = 0;
    /// Unminimize, show, focus: a later start brings the window forward.
    virtual void bring_forward() = 0;

    /// Applies a saved state fitted to the monitors (place_on_monitors); a position on no
    /// connected monitor is dropped (the window is centred).
    virtual void restore(const WindowState& state) = 0;
    /// The state as recorded when the window was last asked to close (or now).
    virtual WindowState state() const = 0;

    /// What the window shows wherever the page has not painted yet.
    virtual void use_background(Rgb colour) = 0;
    /// The page's own void colour: shown now and kept with the state for the next start.
    virtual void keep_page_background(Rgb colour) = 0;
};

}  // namespace korvelin::shell
