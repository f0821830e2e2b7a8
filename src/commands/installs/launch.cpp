/*
 * Starts a product: the catalog's executable when one is named, otherwise the first of
 * launch_candidates in the product folder. It runs the chosen file through shell_execute with no
 * arguments and without waiting, and records a "launch" event on success.
 */
#include "commands/installs/launch.h"

#include "commands/installs/catalog_names.h"
#include "commands/installs/exe_candidates.h"
#include "commands/installs/shell_execute.h"
#include "commands/web_services/tracking.h"
#include "log.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace korvelin::commands {

CommandResult launch_product(Context& ctx, const std::optional<std::string>& product_id, const std::string& install_dir,
                             const std::optional<std::string>& executable) {
    if (!platform::exists(install_dir)) {
        log::error(ctx.env, "Запуск: папка продукта не найдена: " + install_dir);
        return CommandResult::failed("Папка продукта не найдена: " + install_dir);
    }
    const std::string product = product_id.value_or("?");
    std::string path;
    // An empty executable name counts as none and falls through to the automatic choice.
    if (executable && !executable->empty()) {
        // The path is joined before the check only so that the failure message can show the full
        // path.
        path = platform::join_path(install_dir, *executable);
        // The catalog's executable lies inside the product: one that would lead elsewhere is
        // not the product's, and is not there.
        if (!stays_inside(*executable) || !platform::exists(path)) {
            log::error(ctx.env, "Запуск: exe не найден: " + path);
            return CommandResult::failed("Исполняемый файл не найден: " + path);
        }
        log::info(ctx.env, "Запуск: " + path + " (product=" + product + ")");
    } else {
        const auto candidates = launch_candidates(install_dir);
        if (candidates.empty()) {
            log::error(ctx.env, "Запуск: не найден .exe в папке: " + install_dir);
            return CommandResult::failed("Не найден .exe в папке: " + install_dir);
        }
        // The front candidate has the lowest rank: with "setup.exe" and "game.exe" present,
        // "game.exe" is launched.
        path = candidates.front().path;
        log::info(ctx.env, "Запуск (авто-поиск): " + platform::valid_text(path) + " (product=" + product + ")");
    }
    const ShellResult result = shell_execute(path, {}, false);
    if (result.success) track_product_event(ctx, product_id, "launch");
    else log::error(ctx.env, "Запуск не удался: " + result.message);
    return {result.success, result.message};
}

}  // namespace korvelin::commands
