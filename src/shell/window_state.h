#pragma once
// Window-state persistence: size, position, maximized, visibility, decorations and
// full screen of each window by label, read at start and written at exit.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvelin::shell {

struct WindowState {
    int width = 0, height = 0;
    int x = 0, y = 0;
    int prev_x = 0, prev_y = 0;  // position before the window was maximized
    bool maximized = false;
    bool visible = true;
    bool decorated = false;
    bool fullscreen = false;
};

using WindowStates = std::map<std::string, WindowState>;

/// A missing or unreadable file, or an ill-formed entry, gives no saved state for that window.
WindowStates read_window_states(const std::filesystem::path& file);
/// Writes the file (creating its folder); false when that failed.
bool write_window_states(const std::filesystem::path& file, const WindowStates& states);

struct Rect {
    int x, y, width, height;
};

/// True when enough of the window's top edge lies on one of the monitors for the user to
/// reach it; a position on no connected monitor is not restored.
bool lies_on_a_monitor(int x, int y, int width, const std::vector<Rect>& monitors);

}  // namespace korvelin::shell
