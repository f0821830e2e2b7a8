#pragma once
// The one command handler: name -> argument readers -> body -> one answer. Each command is one
// row of the table in dispatcher.cpp.

#include <string>
#include <string_view>
#include <vector>

#include "commands/context.h"
#include "ipc/call.h"

namespace korvelin::ipc {

/// True when the name is one of the commands; the call has then been answered, or a task
/// that will answer it has been started. False (nothing answered) for any other name.
bool dispatch_command(const Call& call, const Reply& reply, commands::Context& ctx);

/// Whether the name is one of the commands (exact, case-sensitive).
bool is_command_name(std::string_view name);

/// One argument of a command as the page names it.
struct ArgumentKey {
    std::string_view key;
    bool optional;  // absent and null read as none
};

/// A command as the page sees it: its name, where its body runs, its arguments in reading order.
struct CommandShape {
    std::string_view name;
    std::string_view runs;
    std::vector<ArgumentKey> arguments;
};

/// Every command of the table, in its order: what the page's declarations are checked against.
std::vector<CommandShape> command_shapes();

/// The shell's rejection text for a name that is not a command.
std::string unknown_command_text(std::string_view name);

}  // namespace korvelin::ipc
