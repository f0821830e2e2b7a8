#pragma once
// fetch_url: remote content for the page.

#include <functional>
#include <string>
#include <string_view>

#include "commands/context.h"
#include "ipc/records.h"

namespace korvelin::commands {

/// Runs on a runtime worker; `done` is called exactly once, from any thread.
void fetch_url(Context& ctx, std::string url, std::function<void(ipc::FetchResult)> done);

/// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace korvelin::commands
