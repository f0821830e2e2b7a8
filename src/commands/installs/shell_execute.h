#pragma once
// Starting installers and products through the desktop shell, with the user's messages.

#include <string>
#include <vector>

namespace korvelin::commands {

struct ShellResult {
    bool success = false;
    std::string message;  // always names the file exactly as passed
};

/// Runs `file` with `args` joined into one line that the program splits back into the same
/// arguments (platform::join_command_line). With `wait`, waits for the started process without
/// a time limit and judges its exit code.
ShellResult shell_execute(const std::string& file, const std::vector<std::string>& args, bool wait);

}  // namespace korvelin::commands
