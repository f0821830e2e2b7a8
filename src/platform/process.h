#pragma once
// Starting a file the way the desktop shell would: a program is run, anything else is handed
// to the program the desktop associates with it. The caller builds the user's messages.

#include <cstdint>
#include <string>
#include <vector>

namespace korvelin::platform {

/// Failure codes keep the meaning of the Windows shell's codes on every backend.
inline constexpr std::int64_t kShellFileNotFound = 2;
inline constexpr std::int64_t kShellPathNotFound = 3;
inline constexpr std::int64_t kShellAccessDenied = 5;
inline constexpr std::int64_t kShellOutOfMemory = 8;
inline constexpr std::int64_t kShellBadFormat = 11;
inline constexpr std::int64_t kShellNoAssociation = 31;

struct ShellOutcome {
    enum class State {
        refused,      // nothing was started; `shell_code` says why
        started,      // started and not waited for, or there was no process to wait for
        exited,       // waited for; `exit_code` is the process's code
        wait_failed,  // started, but the wait did not end with the process's end
    };
    State state = State::refused;
    std::int64_t shell_code = 0;
    /// As the Windows API gives it: unsigned 32 bits. A POSIX status is 8 bits; a process ended
    /// by a signal reports 128 + the signal's number, as shells do.
    std::uint32_t exit_code = 0;
};

/// Starts `file` (passed unchanged; relative to the current folder) with `parameters`, one
/// command line that the started program splits as a Windows program's own parser would
/// (blanks separate, double quotes group); an empty line means no parameters. The program
/// inherits the current folder and the process environment. With `wait`, blocks without a time
/// limit until the started process ends; only that process is waited for, not its children.
/// A file that is not a program (a document, a folder) goes to the associated program, which
/// gives no process to wait for: `started` even with `wait`.
ShellOutcome shell_open(const std::string& file, const std::string& parameters, bool wait);

/// Splits a command line the way the Windows C runtime splits a program's arguments.
/// Plain text logic, shared by the backends that must hand a list to the system.
std::vector<std::string> split_command_line(const std::string& line);

/// Joins arguments into one command line that a Windows program's parser (CommandLineToArgvW,
/// the C runtime, split_command_line) splits back into the same arguments: one blank between
/// them; an argument that is empty or holds a blank, tab, line break or double quote goes in
/// double quotes, with each quote inside and the backslashes before a quote escaped. Others
/// go as they are.
std::string join_command_line(const std::vector<std::string>& args);

}  // namespace korvelin::platform
