/*
 * Moves a product folder, or a single executable, to a new place by renaming it. Paths that are
 * not plain, sources that do not exist and sources that is_protected_folder flags are refused
 * first. Both commands create the folders above the target and then rename with
 * platform::rename_replacing. move_exe_to_dir then tries to take uninstall.exe from the
 * executable's folder along.
 */
#include "commands/product/relocation.h"

#include "commands/product/folder_guard.h"
#include "commands/product/paths.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace korvelin::commands {

namespace {

// A move takes everything below its source along: the same folders are kept from it as from removal.
bool movable(const Env& env, const std::string& source) { return !is_protected_folder(env, source); }

// The closing note of each protection refusal, which comes before anything is created or renamed.
const char* kNothingMoved = "ничего не перенесено";

}  // namespace

ipc::CommandResult relocate_dir(Context& ctx, const std::string& from, const std::string& to) {
    for (const auto* path : {&from, &to})
        if (auto plain = plain_path(*path); !plain) return ipc::CommandResult::failed(plain.error());
    if (!platform::exists(from)) return ipc::CommandResult::failed("Папка не найдена: " + from);
    // Checked before the protection test, so a move onto itself succeeds even for a protected
    // folder.
    if (same_place(from, to)) return ipc::CommandResult::ok("Перенос не требуется");
    if (!movable(ctx.env, from))
        return ipc::CommandResult::failed(protected_folder_refusal("Перенос отменён", from, kNothingMoved));
    // A target that already exists, as a file or a folder, is refused before any folder is
    // created.
    if (platform::exists(to)) return ipc::CommandResult::failed("Целевая папка уже существует: " + to);
    // A bare target name has no parent and needs no folder created. For "a/b/c", "a/b" is created
    // first and stays even when the rename then fails.
    if (const auto parent = platform::parent_of(to); !parent.empty()) {
        if (auto created = platform::create_dirs(std::string(parent)); !created)
            return ipc::CommandResult::failed("Ошибка создания папки: " + created.error());
    }
    if (auto moved = platform::rename_replacing(from, to); !moved)
        return ipc::CommandResult::failed("Не удалось перенести " + from + " → " + to + ": " + moved.error());
    return ipc::CommandResult::ok("Перенесено: " + from + " → " + to);
}

ipc::CommandResult move_exe_to_dir(Context& ctx, const std::string& exe_path, const std::string& target_dir) {
    for (const auto* path : {&exe_path, &target_dir})
        if (auto plain = plain_path(*path); !plain) return ipc::CommandResult::failed(plain.error());
    if (!platform::exists(exe_path)) return ipc::CommandResult::failed("Файл не найден: " + exe_path);
    if (!movable(ctx.env, exe_path))
        return ipc::CommandResult::failed(protected_folder_refusal("Перенос отменён", exe_path, kNothingMoved));
    // Unlike relocate_dir, an existing target folder is accepted, and a file of the same name
    // already in it is left to rename_replacing.
    if (auto created = platform::create_dirs(target_dir); !created)
        return ipc::CommandResult::failed("Ошибка создания папки: " + created.error());
    const std::string destination = platform::join_path(target_dir, platform::file_name_of(exe_path));
    if (auto moved = platform::rename_replacing(exe_path, destination); !moved)
        return ipc::CommandResult::failed("Не удалось перенести exe: " + moved.error());

    // A bare exe name has no parent folder, so no uninstaller is looked for; nor is one when the
    // exe already sat in target_dir.
    const auto source_dir = platform::parent_of(exe_path);
    if (!source_dir.empty() && !same_place(source_dir, target_dir)) {
        const std::string uninstaller = platform::join_path(source_dir, "uninstall.exe");
        // The uninstaller travels along when it can; its move never changes the answer.
        if (platform::exists(uninstaller))
            (void)platform::rename_replacing(uninstaller, platform::join_path(target_dir, "uninstall.exe"));
    }
    // The answer names only where the exe went; whether uninstall.exe moved is not reported.
    return ipc::CommandResult::ok("Перенесено: " + exe_path + " → " + destination);
}

}  // namespace korvelin::commands
