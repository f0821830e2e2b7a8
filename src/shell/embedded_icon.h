#pragma once
// The default window icon (icons/32x32.png), compiled in; empty when the build had none.

#include <string_view>

namespace korvelin::shell {

std::string_view embedded_icon_png();

}  // namespace korvelin::shell
