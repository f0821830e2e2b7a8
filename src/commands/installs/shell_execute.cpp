/*
 * Turns the platform's shell-open outcome into a success flag and a message for the user, showing
 * the file through platform::valid_text. A shell refusal, a failed wait and a nonzero exit code
 * each count as failure.
 */
#include "commands/installs/shell_execute.h"

#include "platform/process.h"
#include "platform/text.h"

namespace korvelin::commands {

ShellResult shell_execute(const std::string& file, const std::vector<std::string>& args, bool wait) {
    // Each argument reaches the program as one, blanks inside it and all.
    const platform::ShellOutcome outcome = platform::shell_open(file, platform::join_command_line(args), wait);
    const std::string shown = platform::valid_text(file);
    using State = platform::ShellOutcome::State;
    switch (outcome.state) {
        case State::refused:
            return {false, "Ошибка запуска (ShellExecute код " + std::to_string(outcome.shell_code) + "): " + shown};
        case State::started: return {true, "Запущено: " + shown};
        case State::wait_failed: return {false, "Не удалось дождаться завершения установщика: " + shown};
        case State::exited:
            // Only exit code 0 counts as an installed product; any other value fails, and that
            // code is shown in the message.
            if (outcome.exit_code != 0)
                return {false, "Установщик завершился с кодом " + std::to_string(outcome.exit_code) + ": " + shown};
            return {true, "Установлено: " + shown};
    }
    // Reached only for a state value outside the enumerators handled above, and treated like a
    // failed wait.
    return {false, "Не удалось дождаться завершения установщика: " + shown};
}

}  // namespace korvelin::commands
