#include "shell/window_state.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/files.h"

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

std::string_view trim(std::string_view t) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    return t;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "rgb" or "rrggbb", without the "#".
Result<Rgb> parse_hex(std::string_view digits) {
    if (digits.size() != 3 && digits.size() != 6) return fail("в записи цвета нужно 3 или 6 шестнадцатеричных цифр");
    int v[6];
    for (std::size_t i = 0; i < digits.size(); ++i)
        if ((v[i] = hex_value(digits[i])) < 0) return fail("в записи цвета не шестнадцатеричная цифра");
    const auto channel = [&](std::size_t i) {
        return static_cast<std::uint8_t>(digits.size() == 3 ? v[i] * 17 : v[2 * i] * 16 + v[2 * i + 1]);
    };
    return Rgb{channel(0), channel(1), channel(2)};
}

Result<std::uint8_t> parse_channel(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail("канал цвета должен быть целым числом от 0 до 255");
    const int v = std::stoi(std::string(text));
    if (v > 255) return fail("канал цвета должен быть целым числом от 0 до 255");
    return static_cast<std::uint8_t>(v);
}

bool is_opaque_alpha(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.front() != '1') return false;
    text.remove_prefix(1);
    if (text.empty()) return true;
    if (text.front() != '.') return false;
    text.remove_prefix(1);
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; });
}

// The inside of "rgb(...)" or "rgba(...)": three channels, and for rgba an alpha of 1.
Result<Rgb> parse_channels(std::string_view inside, bool with_alpha) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto comma = inside.find(',', start);
        parts.push_back(inside.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() != (with_alpha ? 4u : 3u)) return fail("в записи цвета неверное число каналов");
    if (with_alpha && !is_opaque_alpha(parts[3])) return fail("цвет страницы должен быть непрозрачным");
    Rgb out;
    std::uint8_t* channels[] = {&out.r, &out.g, &out.b};
    for (int i = 0; i < 3; ++i) {
        auto c = parse_channel(parts[static_cast<std::size_t>(i)]);
        if (!c) return Failure{c.error()};
        *channels[i] = c.value();
    }
    return out;
}

}  // namespace

Result<Rgb> parse_page_colour(std::string_view text) {
    if (text.size() > kLongestColour) return fail("запись цвета слишком длинная");
    text = trim(text);
    if (text.empty()) return fail("цвет страницы не задан");
    if (text.front() == '#') return parse_hex(text.substr(1));
    for (const bool with_alpha : {false, true}) {
        const std::string_view head = with_alpha ? "rgba(" : "rgb(";
        if (text.size() > head.size() && text.substr(0, head.size()) == head && text.back() == ')')
            return parse_channels(text.substr(head.size(), text.size() - head.size() - 1), with_alpha);
    }
    return fail("цвет страницы записан не как #rrggbb или rgb(...)");
}

std::string colour_text(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

WindowStates read_window_states(const std::filesystem::path& file) {
    WindowStates states;
    std::ifstream in(file, std::ios::binary);
    if (!in) return states;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto doc = nlohmann::json::parse(text, nullptr, false);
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

bool write_window_states(const std::filesystem::path& file, const WindowStates& states) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [label, s] : states) {
        doc[label] = {{"width", s.width},         {"height", s.height},   {"x", s.x},
                      {"y", s.y},                 {"prev_x", s.prev_x},   {"prev_y", s.prev_y},
                      {"maximized", s.maximized}, {"visible", s.visible}, {"decorated", s.decorated},
                      {"fullscreen", s.fullscreen}};
        if (s.background) doc[label]["background"] = colour_text(*s.background);
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Written beside and renamed over only once every byte is written and the file closed,
    // so a full disk or a failed write keeps the previous state.
    const auto temp = file.string() + ".tmp";
    auto created = platform::OutputFile::create(temp);
    if (!created) return false;
    auto out = std::move(created).value();
    const std::string text = doc.dump();
    const bool written = out.write(text.data(), text.size()).ok() && out.close().ok();
    if (!written || !platform::rename_replacing(temp, file.string()).ok()) {
        platform::delete_file(temp);
        return false;
    }
    return true;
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

}  // namespace korvelin::shell
