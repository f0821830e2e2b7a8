#pragma once
// Usage tracking: fire-and-forget posts to the hub endpoint.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/context.h"

namespace korvelin::commands {

/// The vendor's form endpoint: the vendor origin with the path "/hub/api.php".
std::string hub_endpoint(const Context& ctx);

/// The URL standard's application/x-www-form-urlencoded serializer: pairs in order,
/// UTF-8 bytes, letters, digits and "*-._" kept, a space as "+", any other byte as %XX.
std::string form_encode(const std::vector<std::pair<std::string_view, std::string_view>>& fields);

/// Posts {action "track", productId, event} as a task of its own; nothing about it is observed.
/// Keeps the runtime busy until the post has ended, so that a runner waiting for an idle
/// runtime sees it through, while no caller ever waits for it.
void post_track_event(Context& ctx, std::string product_id, std::string event);

/// track_click: starts a post for a reported link or banner click; answers nothing.
void track_click(Context& ctx, const std::string& id, const std::string& kind);

/// Starts a tracking post for a product event ("download", "update", "install", "launch", ...)
/// without waiting, unless the id is absent, empty or "launcher".
void track_product_event(Context& ctx, const std::optional<std::string>& product_id, const std::string& event);

}  // namespace korvelin::commands
