#pragma once
// Window-state persistence: size, position, maximized, visibility, decorations and
// full screen of each window by label, read at start and written at exit; beside them the
// page's background colour, which the window shows before the page exists.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"

namespace korvelin::shell {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

/// The void colour of the page's default theme: what the window shows when nothing was saved.
inline constexpr Rgb kDefaultVoid{2, 3, 8};

/// An opaque colour as the page writes it: "#rgb", "#rrggbb", "rgb(r, g, b)" or "rgba(r, g, b, 1)".
Result<Rgb> parse_page_colour(std::string_view text);
/// "#rrggbb" in lower case.
std::string colour_text(Rgb colour);

struct WindowState {
    int width = 0, height = 0;
    int x = 0, y = 0;
    int prev_x = 0, prev_y = 0;  // position before the window was maximized
    bool maximized = false;
    bool visible = true;
    bool decorated = false;
    bool fullscreen = false;
    std::optional<Rgb> background;  // the page's void colour when it last changed
};

using WindowStates = std::map<std::string, WindowState>;

/// A missing or unreadable file, one that is no regular file (never waited on) or far larger than
/// any state of ours, or an ill-formed entry, gives no saved state for that window.
WindowStates read_window_states(const std::string& file);
/// Writes the file (creating its folder); false when that failed.
bool write_window_states(const std::string& file, const WindowStates& states);

struct Rect {
    int x, y, width, height;
};

/// True when enough of the window's top edge lies on one of the monitors for the user to
/// reach it; a position on no connected monitor is not restored.
bool lies_on_a_monitor(int x, int y, int width, const std::vector<Rect>& monitors);

struct Monitor {
    Rect area;       // the whole monitor
    Rect work_area;  // without the desktop's panels and docks
};

/// Where a window with a saved state opens: its normal size and, when it is to be kept, the
/// position of its normal (not maximized) frame.
struct Placement {
    int width = 0, height = 0;
    std::optional<std::pair<int, int>> position;  // none: the window is centred
};

/// Fits the saved normal size and position to the connected monitors (the primary one first):
/// the size to at most the work area of the monitor the window lies on (of the primary when it
/// lies on none), never below the minimum; a position that lies on a monitor is moved so that
/// the window lies within that monitor's work area as far as its size lets it; any other
/// position is dropped.
Placement place_on_monitors(const WindowState& saved, const std::vector<Monitor>& monitors, int min_width,
                            int min_height);

}  // namespace korvelin::shell
