#include "shell/window_state.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/bounded_read.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell/css_colour.h"

namespace korvelin::shell {

namespace {

bool read_int(const nlohmann::json& j, const char* key, int& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    const auto v = it->get<long long>();
    if (v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

void read_bool(const nlohmann::json& j, const char* key, bool& out) {
    auto it = j.find(key);
    if (it != j.end() && it->is_boolean()) out = it->get<bool>();
}

// A colour that is not there or not a colour is no colour: the default void stands in.
std::optional<Rgb> read_colour(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    auto parsed = parse_page_colour(it->get<std::string>());
    if (!parsed) return std::nullopt;
    return parsed.value();
}

constexpr std::size_t kLongestColour = 64;

// Far more than the states of a few windows take.
constexpr std::uint64_t kLargestStateFile = 64 * 1024;

}  // namespace

Result<Rgb> parse_page_colour(std::string_view text) {
    if (text.size() > kLongestColour) return fail("запись цвета слишком длинная");
    auto colour = parse_css_colour(text);
    if (!colour) return Failure{colour.error()};
    // The window cannot show through to the desktop.
    if (colour.value().alpha != 1.0) return fail("цвет страницы должен быть непрозрачным");
    return Rgb{colour.value().r, colour.value().g, colour.value().b};
}

std::string colour_text(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

WindowStates read_window_states(const std::string& file) {
    WindowStates states;
    // Read before any window exists: a pipe in its place must not hold the start, nor a huge file
    // fill the memory.
    const auto text = platform::read_file_up_to(file, kLargestStateFile);
    if (!text) return states;
    const auto doc = nlohmann::json::parse(text.value(), nullptr, false);
    if (!doc.is_object()) return states;
    for (const auto& [label, entry] : doc.items()) {
        if (!entry.is_object()) continue;
        WindowState s;
        if (!read_int(entry, "width", s.width) || !read_int(entry, "height", s.height)) continue;
        if (s.width <= 0 || s.height <= 0) continue;
        if (!read_int(entry, "x", s.x) || !read_int(entry, "y", s.y)) continue;
        if (!read_int(entry, "prev_x", s.prev_x)) s.prev_x = s.x;
        if (!read_int(entry, "prev_y", s.prev_y)) s.prev_y = s.y;
        read_bool(entry, "maximized", s.maximized);
        read_bool(entry, "visible", s.visible);
        read_bool(entry, "decorated", s.decorated);
        read_bool(entry, "fullscreen", s.fullscreen);
        s.background = read_colour(entry, "background");
        states[label] = s;
    }
    return states;
}

bool write_window_states(const std::string& file, const WindowStates& states) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [label, s] : states) {
        doc[label] = {{"width", s.width},
                      {"height", s.height},
                      {"x", s.x},
                      {"y", s.y},
                      {"prev_x", s.prev_x},
                      {"prev_y", s.prev_y},
                      {"maximized", s.maximized},
                      {"visible", s.visible},
                      {"decorated", s.decorated},
                      {"fullscreen", s.fullscreen}};
        if (s.background) doc[label]["background"] = colour_text(*s.background);
    }
    platform::create_dirs(std::string(platform::parent_of(file)));
    // A new file of its own beside it, flushed and renamed over: a full disk, a failed write or a
    // crash keeps the previous state, and nothing that stands beside it is written through.
    return platform::replace_file(file, doc.dump()).ok();
}

bool lies_on_a_monitor(int x, int y, int width, const std::vector<Rect>& monitors) {
    // The strip along the top edge, where the page's title bar lets the user grab the window.
    constexpr int kStrip = 32, kMinVisibleWidth = 64, kMinVisibleHeight = 16;
    for (const auto& m : monitors) {
        const int left = std::max(x, m.x), right = std::min(x + width, m.x + m.width);
        const int top = std::max(y, m.y), bottom = std::min(y + kStrip, m.y + m.height);
        if (right - left >= std::min(kMinVisibleWidth, width) && bottom - top >= kMinVisibleHeight) return true;
    }
    return false;
}

Placement place_on_monitors(const WindowState& saved, const std::vector<Monitor>& monitors, int min_width,
                            int min_height) {
    const int x = saved.maximized ? saved.prev_x : saved.x;
    const int y = saved.maximized ? saved.prev_y : saved.y;
    const auto on = std::ranges::find_if(monitors, [&](const Monitor& m) {
        return lies_on_a_monitor(x, y, saved.width, {m.area});
    });
    Placement placed{saved.width, saved.height, std::nullopt};
    const Monitor* fit = on != monitors.end() ? &*on : monitors.empty() ? nullptr : &monitors.front();
    if (fit) {
        placed.width = std::min(placed.width, fit->work_area.width);
        placed.height = std::min(placed.height, fit->work_area.height);
    }
    placed.width = std::max(placed.width, min_width);
    placed.height = std::max(placed.height, min_height);
    if (on != monitors.end()) {
        // Pulled in from the right and bottom first, so that a window larger than the work
        // area (its minimum is) keeps its top left corner, and the title bar, on it.
        const Rect& a = on->work_area;
        placed.position = std::pair{std::max(a.x, std::min(x, a.x + a.width - placed.width)),
                                    std::max(a.y, std::min(y, a.y + a.height - placed.height))};
    }
    return placed;
}

}  // namespace korvelin::shell
