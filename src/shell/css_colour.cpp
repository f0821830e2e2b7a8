/*
 * Reads a CSS colour as plain numbers: the trimmed text picks the hex form by its "#" or the
 * rgb()/rgba() form by its head and closing parenthesis, the inside is split at commas and each
 * part read with from_chars. Each failure keeps a reason, and the public entry puts a clipped copy
 * of the input in front of it.
 */
#include "shell/css_colour.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace korvelin::shell {
namespace {

std::string_view trim(std::string_view t) {
    // Blanks are space, tab, newline, carriage return and form feed; a vertical tab is kept.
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
Result<Colour> parse_hex(std::string_view digits) {
    if (digits.size() != 3 && digits.size() != 6) return fail("нужно 3 или 6 шестнадцатеричных цифр");
    int v[6];
    for (std::size_t i = 0; i < digits.size(); ++i)
        if ((v[i] = hex_value(digits[i])) < 0) return fail("не шестнадцатеричная цифра");
    // The short form repeats each digit, so "a" gives 10*17 = 170 (0xaa); the long form takes
    // pairs, so "7f" gives 7*16+15 = 127.
    const auto channel = [&](std::size_t i) {
        return static_cast<std::uint8_t>(digits.size() == 3 ? v[i] * 17 : v[2 * i] * 16 + v[2 * i + 1]);
    };
    return Colour{channel(0), channel(1), channel(2), 1.0};
}

Result<std::uint8_t> parse_channel(std::string_view text) {
    text = trim(text);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Unsigned from_chars takes no sign, and the end check rejects trailing text, so "-1", "+1",
    // "12px" and "256" all fail.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 255)
        return fail("канал должен быть целым числом от 0 до 255");
    return static_cast<std::uint8_t>(value);
}

// from_chars reads a dot whatever the process locale says.
Result<double> parse_alpha(std::string_view text) {
    text = trim(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as a negated range test so that NaN, which from_chars can read, fails too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value >= 0.0 && value <= 1.0))
        return fail("прозрачность должна быть числом от 0 до 1");
    return value;
}

// The inside of "rgb(...)" or "rgba(...)".
Result<Colour> parse_channels(std::string_view inside, bool with_alpha) {
    std::vector<std::string_view> parts;
    // Each comma ends a part, so "1,,2" or a trailing comma leaves an empty part, which the
    // channel parse rejects.
    for (std::size_t start = 0;;) {
        const auto comma = inside.find(',', start);
        parts.push_back(inside.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() != (with_alpha ? 4u : 3u)) return fail("неверное число каналов");
    Colour out;
    std::uint8_t* channels[] = {&out.r, &out.g, &out.b};
    for (std::size_t i = 0; i < 3; ++i) {
        auto c = parse_channel(parts[i]);
        // The message is wrapped again because a failure of another Result type does not convert.
        if (!c) return Failure{c.error()};
        *channels[i] = c.value();
    }
    if (with_alpha) {
        auto a = parse_alpha(parts[3]);
        if (!a) return Failure{a.error()};
        out.alpha = a.value();
    }
    return out;
}

Result<Colour> parse_trimmed(std::string_view text) {
    if (text.empty()) return fail("цвет не задан");
    if (text.front() == '#') return parse_hex(text.substr(1));
    // "rgba(" never matches "rgb(", whose fourth character is "("; heads are case-sensitive and
    // allow no blank before "(". The size test keeps head and ")" apart, so "rgb()" goes on with
    // an empty inside and fails on the count.
    for (const bool with_alpha : {false, true}) {
        const std::string_view head = with_alpha ? "rgba(" : "rgb(";
        if (text.size() > head.size() && text.substr(0, head.size()) == head && text.back() == ')')
            return parse_channels(text.substr(head.size(), text.size() - head.size() - 1), with_alpha);
    }
    return fail("записан не как #rrggbb, rgb(...) или rgba(...)");
}

std::string shown(std::string_view text) {
    // Shows at most the first 40 bytes, with an ellipsis when the text was longer.
    return "«" + std::string(text.substr(0, 40)) + (text.size() > 40 ? "…" : "") + "»";
}

}  // namespace

Result<Colour> parse_css_colour(std::string_view text) {
    auto colour = parse_trimmed(trim(text));
    // The message shows the text as given, blanks included, not the trimmed one.
    if (!colour) return fail("не цвет: " + shown(text) + ": " + colour.error());
    return colour;
}

}  // namespace korvelin::shell
