#pragma once
// Usage tracking: fire-and-forget posts to the hub endpoint.

#include <string>

#include "commands/context.h"

namespace korvelin::commands {

/// track_click: starts a post for a reported link or banner click; answers nothing.
void track_click(Context& ctx, const std::string& id, const std::string& kind);

}  // namespace korvelin::commands
