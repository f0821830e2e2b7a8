#include "commands/installs/relocation.h"

#include <algorithm>
#include <optional>

#include "commands/folders/folder_guard.h"
#include "commands/folders/paths.h"
#include "commands/installs/find_exe.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/known_folders.h"
#include "platform/paths.h"

namespace korvelin::commands {

namespace {

// A move takes everything below its source along: the same folders are kept from it as from removal.
bool movable(const Env& env, const std::string& source) { return !is_protected_folder(env, source); }

const char* kNothingMoved = "ничего не перенесено";

// The folder that holds a path's last component; the working folder for a bare name.
std::string folder_of(const std::string& path) {
    const auto parent = platform::parent_of(path);
    return parent.empty() ? "." : std::string(parent);
}

// Opened for the move as removal opens its folder, so that a name swapped after the judgement
// cannot lead the rename elsewhere.
Result<platform::OpenFolder> open_for_move(const Env& env, const std::string& folder, bool create) {
    const std::string base = platform::install_root(env);
    return create ? platform::OpenFolder::make(folder, base) : platform::OpenFolder::open(folder, base);
}

// The source judged again as opened: a folder there must not be one that removal would refuse.
bool opened_source_movable(const Env& env, const platform::OpenFolder& parent, const std::string& name) {
    const auto source = parent.folder_entry(name);
    return !source || !is_protected_folder(env, *source);
}

// What the page moves is an answer of find_installed_exe: a regular file (not a link, nor a
// folder) where that search could have found it, so that a catalog's name cannot bring any
// other file of the user's into a product folder, from where uninstalling removes it.
bool findable_program(const Env& env, const std::string& exe_path) {
    if (!could_be_found(platform::installed_exe_search_roots(env), exe_path)) return false;
    const auto entries = platform::list_dir(folder_of(exe_path));
    if (!entries) return false;
    const std::string_view name = platform::file_name_of(exe_path);
    return std::ranges::any_of(*entries, [&](const platform::DirEntry& entry) {
        return entry.kind == platform::DirEntry::Kind::file && platform::same_entry_name(entry.name, name);
    });
}

}  // namespace

CommandResult relocate_dir(Context& ctx, const std::string& from, const std::string& to) {
    for (const auto* path : {&from, &to})
        if (auto plain = plain_path(*path); !plain) return CommandResult::failed(plain.error());
    if (!platform::exists(from)) return CommandResult::failed("Папка не найдена: " + from);
    if (same_place(from, to)) return CommandResult::ok("Перенос не требуется");
    if (!movable(ctx.env, from))
        return CommandResult::failed(protected_folder_refusal("Перенос отменён", from, kNothingMoved));
    if (platform::exists(to)) return CommandResult::failed("Целевая папка уже существует: " + to);
    const auto not_moved = [&](const std::string& error) {
        return CommandResult::failed("Не удалось перенести " + from + " → " + to + ": " + error);
    };
    // The system refuses such a rename only after the folders above the target were made; they
    // would stay behind inside the folder.
    if (platform::is_dir(from) && platform::holds_path(from, to))
        return not_moved("папку нельзя перенести внутрь неё самой; ничего не изменено");
    if (ctx.before_move) ctx.before_move();

    const bool has_parent = !platform::parent_of(to).empty();
    auto target = open_for_move(ctx.env, folder_of(to), has_parent);
    if (!target && has_parent) return CommandResult::failed("Ошибка создания папки: " + target.error());
    if (!target) return not_moved(target.error());
    auto source = open_for_move(ctx.env, folder_of(from), false);
    if (!source) return not_moved(source.error());
    const std::string name(platform::file_name_of(from));
    if (!opened_source_movable(ctx.env, source.value(), name))
        return CommandResult::failed(protected_folder_refusal("Перенос отменён", from, kNothingMoved));
    if (auto moved = source.value().move_entry(name, target.value(), std::string(platform::file_name_of(to))); !moved)
        return not_moved(moved.error());
    return CommandResult::ok("Перенесено: " + from + " → " + to);
}

CommandResult move_exe_to_dir(Context& ctx, const std::string& exe_path, const std::string& target_dir) {
    for (const auto* path : {&exe_path, &target_dir})
        if (auto plain = plain_path(*path); !plain) return CommandResult::failed(plain.error());
    if (!platform::exists(exe_path)) return CommandResult::failed("Файл не найден: " + exe_path);
    if (!movable(ctx.env, exe_path))
        return CommandResult::failed(protected_folder_refusal("Перенос отменён", exe_path, kNothingMoved));
    if (!findable_program(ctx.env, exe_path))
        return CommandResult::failed("Перенос отменён: " + exe_path +
                                     " — это не файл программы, найденной в папках установленных программ; " +
                                     kNothingMoved);
    if (ctx.before_move) ctx.before_move();

    auto target = open_for_move(ctx.env, target_dir, true);
    if (!target) return CommandResult::failed("Ошибка создания папки: " + target.error());
    const std::string name(platform::file_name_of(exe_path));
    const std::string destination = platform::join_path(target_dir, name);
    auto source = open_for_move(ctx.env, folder_of(exe_path), false);
    if (!source) return CommandResult::failed("Не удалось перенести exe: " + source.error());
    if (!opened_source_movable(ctx.env, source.value(), name))
        return CommandResult::failed(protected_folder_refusal("Перенос отменён", exe_path, kNothingMoved));
    if (auto moved = source.value().move_entry(name, target.value(), name); !moved)
        return CommandResult::failed("Не удалось перенести exe: " + moved.error());

    const auto source_dir = platform::parent_of(exe_path);
    if (!source_dir.empty() && !same_place(source_dir, target_dir)) {
        // The uninstaller travels along when it can; its move never changes the answer.
        if (platform::exists(platform::join_path(source_dir, "uninstall.exe")))
            (void)source.value().move_entry("uninstall.exe", target.value(), "uninstall.exe");
    }
    return CommandResult::ok("Перенесено: " + exe_path + " → " + destination);
}

}  // namespace korvelin::commands
