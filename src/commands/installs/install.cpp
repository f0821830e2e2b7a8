/*
 * Runs an installer after confirming the file exists. It logs the call and records an "install"
 * event only when shell_execute reports success.
 */
#include "commands/installs/install.h"

#include "commands/installs/shell_execute.h"
#include "commands/web_services/tracking.h"
#include "log.h"
#include "platform/files.h"

namespace korvelin::commands {
namespace {

// The argument list as the log shows it: ["/S", "/D=C:\\X"].
std::string args_for_log(const std::vector<std::string>& args) {
    // Quotes each argument and escapes backslash, quote, tab, CR and LF, so a"b shows as "a\"b".
    // Arguments holding commas, quotes or line breaks therefore stay distinguishable in the
    // one-line log.
    std::string text = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ", ";
        text.push_back('"');
        for (const char c : args[i]) {
            switch (c) {
                case '\\': text += "\\\\"; break;
                case '"': text += "\\\""; break;
                case '\t': text += "\\t"; break;
                case '\r': text += "\\r"; break;
                case '\n': text += "\\n"; break;
                default: text.push_back(c);
            }
        }
        text.push_back('"');
    }
    return text + "]";
}

}  // namespace

CommandResult install_product(Context& ctx, const std::optional<std::string>& product_id,
                              const std::string& installer_path, const std::optional<std::vector<std::string>>& args,
                              std::optional<bool> wait) {
    if (!platform::exists(installer_path)) {
        log::error(ctx.env, "Установка: установщик не найден: " + installer_path);
        return CommandResult::failed("Установщик не найден: " + installer_path);
    }
    // Without a wait flag the installer is started and not waited for; without args it receives
    // none.
    const bool waits = wait.value_or(false);
    const std::vector<std::string> arguments = args.value_or(std::vector<std::string>{});
    log::info(ctx.env, "Установка: " + installer_path + " (product=" + product_id.value_or("?") +
                           ", тихая=" + (waits ? "true" : "false") + ", args=" + args_for_log(arguments) + ")");
    const ShellResult result = shell_execute(installer_path, arguments, waits);
    if (result.success) {
        log::info(ctx.env, "Установка завершена: " + installer_path);
        track_product_event(ctx, product_id, "install");
    } else {
        log::error(ctx.env, "Установка не удалась: " + result.message);
    }
    // The caller receives shell_execute's success and message unchanged; tracking has no effect on
    // the result.
    return {result.success, result.message};
}

}  // namespace korvelin::commands
