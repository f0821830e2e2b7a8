#pragma once
// send_feedback: support reports to the hub endpoint.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/context.h"
#include "commands/guard.h"
#include "commands/records.h"

namespace korvelin::commands {

struct FeedbackRequest {
    std::string kind;
    std::string version;
    std::optional<std::string> message;
    std::optional<bool> with_diagnostics;
    std::optional<std::string> name;
    std::optional<std::string> contact;
    std::optional<std::string> subject;
};

/// Runs on a runtime worker; `done` is called exactly once, from any thread, unless the step
/// after the network answer throws: that goes to `on_throw`.
void send_feedback(Context& ctx, FeedbackRequest request, std::function<void(CommandResult)> done,
                   OnThrow on_throw = {});

/// The text without leading and trailing Unicode white space, cut to its first `limit`
/// characters (Unicode scalar values).
std::string trim_and_cut(std::string_view text, std::size_t limit);

/// "ОС: <system> (<architecture>)" of this build.
std::string system_line();

}  // namespace korvelin::commands
