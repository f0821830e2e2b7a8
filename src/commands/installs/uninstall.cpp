/*
 * Removes a product's desktop shortcuts and then its install folder, after refusing paths that are
 * not plain or that changeable_folder does not allow. Every removed item is reported in one list.
 * Shortcuts are found by find_desktop_shortcuts with the install folder as the selecting folder.
 * They are deleted before the folder, so a failed shortcut deletion leaves the folder untouched.
 * Both commands share delete_shortcuts, which stops at the first file it cannot delete.
 */
#include "commands/installs/uninstall.h"

#include <vector>

#include "commands/folders/folder_guard.h"
#include "commands/installs/shortcuts.h"
#include "log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace korvelin::commands {
namespace {

// Puts `separator` between items, never at either end: {"a","b"} with ", " gives "a, b", and an
// empty list gives "".
std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

// Deletes the shortcuts in order, appending each to `removed`; stops at the first failure.
Status delete_shortcuts(const std::vector<std::string>& shortcuts, std::vector<std::string>& removed) {
    for (const auto& path : shortcuts) {
        if (auto deleted = platform::delete_file(path); !deleted)
            return fail("Не удалось удалить ярлык " + platform::valid_text(path) + ": " + deleted.error());
        // A path is recorded only after its deletion succeeded, so on failure `removed` holds just
        // the shortcuts already gone.
        removed.push_back(platform::valid_text(path));
    }
    return ok_status();
}

}  // namespace

CommandResult uninstall_product(Context& ctx, const std::string& install_dir, const std::string& product_name) {
    log::info(ctx.env, "Удаление продукта: dir=" + install_dir + ", name=" + product_name);
    if (auto plain = plain_path(install_dir); !plain) return CommandResult::failed(plain.error());
    if (auto allowed = changeable_folder(ctx.env, install_dir, "Удаление отменено", "ничего не удалено"); !allowed)
        return CommandResult::failed(allowed.error());
    // A file at the product path stops the command before any shortcut is deleted.
    if (!install_dir.empty() && platform::exists(install_dir) && !platform::is_dir(install_dir))
        return CommandResult::failed("Удаление отменено: " + install_dir +
                                     " — это не папка продукта, а файл; ничего не удалено");

    // With an empty install_dir no folder selects shortcuts, so only the name and the install root
    // rules of find_desktop_shortcuts apply.
    std::vector<std::string> folders;
    if (!install_dir.empty()) folders.push_back(install_dir);
    std::vector<std::string> removed;
    if (auto deleted = delete_shortcuts(find_desktop_shortcuts(ctx.env, product_name, folders), removed); !deleted)
        return CommandResult::failed(deleted.error());

    // The hook runs after the shortcuts are gone and before the folder is opened, even when there
    // is no folder to remove.
    if (ctx.before_folder_removal) ctx.before_folder_removal();
    if (!install_dir.empty() && platform::exists(install_dir)) {
        // The folder is judged again as opened for the removal: a name changed since the
        // judgement above cannot lead the removal elsewhere.
        bool refused = false;
        // The callback judges the opened folder, and a false return stops remove_tree. `refused`
        // tells that stop apart from other errors, which is why it is checked before `gone`.
        auto gone = platform::remove_tree(install_dir, platform::install_root(ctx.env),
                                          [&](const platform::OpenFolder& folder) {
            refused = is_protected_folder(ctx.env, folder);
            return !refused;
        });
        if (refused)
            return CommandResult::failed(protected_folder_refusal("Удаление остановлено", install_dir,
                                                                  "папка не тронута"));
        // The hint only where a running program can be why: not for a mount point or a moved folder.
        if (!gone)
            return CommandResult::failed("Не удалось удалить папку " + install_dir + ": " + gone.error() +
                                         (gone.may_be_in_use() ? " (продукт запущен?)" : ""));
        removed.push_back(install_dir);
    }
    // Empty when no shortcut matched and no folder existed; that ends as a failure, not as a
    // success with nothing done.
    if (removed.empty()) {
        log::error(ctx.env, "Удаление: нечего удалять (продукт не установлен)");
        return CommandResult::failed("Нечего удалять: продукт не установлен");
    }
    log::info(ctx.env, "Удаление завершено: " + joined(removed, ", "));
    return CommandResult::ok("Удалено:\n" + joined(removed, "\n"));
}

// Unlike uninstall_product, a missing or empty install_dir is no error here: the search then goes
// by name alone, and finding nothing is a success.
CommandResult remove_desktop_shortcuts(Context& ctx, const std::string& product_name,
                                       const std::optional<std::string>& install_dir) {
    std::vector<std::string> folders;
    if (install_dir && !install_dir->empty()) {
        // Only a given folder is checked by changeable_folder before the shortcuts it selects are
        // deleted.
        if (auto allowed = changeable_folder(ctx.env, *install_dir, "Ярлыки не удалены", "ничего не удалено"); !allowed)
            return CommandResult::failed(allowed.error());
        folders.push_back(*install_dir);
    }
    const auto shortcuts = find_desktop_shortcuts(ctx.env, product_name, folders);
    if (shortcuts.empty()) return CommandResult::ok("Ярлыков не найдено");
    std::vector<std::string> removed;
    if (auto deleted = delete_shortcuts(shortcuts, removed); !deleted) return CommandResult::failed(deleted.error());
    return CommandResult::ok("Удалены ярлыки:\n" + joined(removed, "\n"));
}

}  // namespace korvelin::commands
