#pragma once
// Usage tracking: fire-and-forget posts to the hub endpoint.

#include <optional>
#include <string>

#include "commands/context.h"

namespace korvelin::commands {

/// track_click: starts a post for a reported link or banner click; answers nothing.
void track_click(Context& ctx, const std::string& id, const std::string& kind);

/// Starts a tracking post for a product event ("download", "update", "install", "launch", ...)
/// without waiting, unless the id is absent, empty or "launcher".
void track_product_event(Context& ctx, const std::optional<std::string>& product_id, const std::string& event);

}  // namespace korvelin::commands
