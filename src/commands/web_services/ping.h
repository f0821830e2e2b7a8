#pragma once
// ping_host: the reachability probe.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "commands/context.h"
#include "result.h"

namespace korvelin::commands {

/// Answers the elapsed whole milliseconds, or a failure whose text rejects the call.
/// Runs on a runtime worker; `done` is called exactly once, from any thread.
void ping_host(Context& ctx, std::optional<std::string> url, std::function<void(Result<std::uint64_t>)> done);

}  // namespace korvelin::commands
