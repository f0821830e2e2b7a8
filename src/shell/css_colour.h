#pragma once
// Colours as the page's computed styles write them, read as numbers only: nothing of the page's
// text goes on into a style sheet or the window-state file.

#include <cstdint>
#include <string_view>

#include "result.h"

namespace korvelin::shell {

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
    double alpha = 1.0;
};

/// "#rgb", "#rrggbb", "rgb(r, g, b)" or "rgba(r, g, b, a)" with blanks around the value and its
/// parts; channels 0 to 255, alpha 0 to 1. The failure says what is wrong, in the user's language.
Result<Colour> parse_css_colour(std::string_view text);

}  // namespace korvelin::shell
