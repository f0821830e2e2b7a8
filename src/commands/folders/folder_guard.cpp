#include "commands/folders/folder_guard.h"

#include <algorithm>

#include "commands/folders/paths.h"
#include "platform/folders.h"
#include "platform/known_folders.h"
#include "platform/path_checks.h"

namespace korvelin::commands {
namespace {

std::string without_trailing_separators(std::string text) {
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

// The path as text fit to show: a NUL would end the message wherever it is shown.
std::string shown_path(std::string_view path) {
    std::string text;
    for (const char c : path) {
        if (c == '\0') text += "\\0";
        else text += c;
    }
    return text;
}

// The folders that no removal or move may take along: the homes, the products' root and the
// downloads folder inside it (a catalog's install path "downloads" names it).
std::vector<std::string> guarded_folders(const Env& env) {
    auto folders = platform::home_folders(env);
    folders.push_back(platform::install_root(env));
    folders.push_back(platform::downloads_dir(env));
    return folders;
}

bool holds_a_guarded_folder(const Env& env, const std::string& dir) {
    return std::ranges::any_of(guarded_folders(env),
                               [&](const std::string& g) { return platform::holds_path(dir, g); });
}

}  // namespace

Status plain_path(std::string_view path) {
    const auto components = path_parts(path).components;
    const bool climbs = std::find(components.begin(), components.end(), "..") != components.end();
    if (!climbs && path.find('\0') == std::string_view::npos) return ok_status();
    return fail("Путь отклонён: " + shown_path(path) +
                " — в нём есть компонент «..» или нулевой символ, такой путь может вести за пределы своей папки;"
                " ничего не изменено");
}

bool is_protected_folder(const Env& env, const std::string& dir) {
    if (dir.empty()) return false;
    if (without_trailing_separators(dir).empty() || platform::is_filesystem_root(dir)) return true;
    return holds_a_guarded_folder(env, dir);
}

bool is_protected_folder(const Env& env, const platform::OpenFolder& folder) {
    if (folder.is_filesystem_root()) return true;
    return std::ranges::any_of(guarded_folders(env), [&](const std::string& g) { return folder.holds(g); });
}

Status changeable_folder(const Env& env, const std::string& dir, const std::string& what, const std::string& outcome) {
    if (dir.empty()) return ok_status();
    // Such a path cannot even be looked at, so nothing could tell whether it is a protected one.
    if (auto fits = platform::path_fits(dir); !fits)
        return fail(what + ": путь " + shown_path(dir) + " длиннее, чем допускает система (" + fits.error() + "); " +
                    outcome);
    // A mount point that holds a home folder is refused as the home's parent, which says more.
    if (platform::is_mount_point(dir) && !holds_a_guarded_folder(env, dir))
        return fail(what + ": папка " + shown_path(dir) +
                    " — точка монтирования другой файловой системы, а не папка продукта; " + outcome);
    if (is_protected_folder(env, dir)) return fail(protected_folder_refusal(what, dir, outcome));
    return ok_status();
}

std::string protected_folder_refusal(const std::string& what, const std::string& dir, const std::string& outcome) {
    return what + ": папка " + dir +
           " — это корень файловой системы, домашняя папка, общая папка продуктов, папка загрузок или папка, в которой "
           "они лежат; " +
           outcome;
}

}  // namespace korvelin::commands
