#pragma once
// send_feedback: support reports to the hub endpoint.

#include <functional>
#include <optional>
#include <string>

#include "commands/context.h"
#include "ipc/records.h"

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

/// Runs on a runtime worker; `done` is called exactly once, from any thread.
void send_feedback(Context& ctx, FeedbackRequest request, std::function<void(ipc::CommandResult)> done);

}  // namespace korvelin::commands
