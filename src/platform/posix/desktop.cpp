#include "platform/desktop.h"

#include <glib.h>

#include <cstdlib>

#include "platform/bounded_read.h"
#include "platform/files.h"
#include "platform/known_folders.h"

namespace korvelin::platform {
namespace {

struct KeyFile {
    GKeyFile* file = g_key_file_new();
    ~KeyFile() { g_key_file_free(file); }
};

// The program of an Exec value: the first argument once the value's quoting is undone, with the
// field code "%%" standing for a literal percent sign.
std::optional<std::string> program_of_exec(const char* exec) {
    int argc = 0;
    char** argv = nullptr;
    if (!g_shell_parse_argv(exec, &argc, &argv, nullptr)) return std::nullopt;
    std::string program = argc > 0 && argv[0] ? argv[0] : "";
    g_strfreev(argv);
    std::string unescaped;
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (program[i] == '%' && i + 1 < program.size() && program[i + 1] == '%') ++i;
        unescaped.push_back(program[i]);
    }
    if (unescaped.empty()) return std::nullopt;
    return unescaped;
}

std::string configured_desktop(const Env& env) {
    if (auto dir = env.var("XDG_DESKTOP_DIR"); dir && !dir->empty()) return *dir;
    const auto home = home_variable(env);
    const char* process_home = std::getenv("HOME");
    // GLib knows the real user's configured folders (user-dirs.dirs), but only for the real
    // process environment; an environment of the caller's own names its folder from HOME.
    if (home && process_home && *home == process_home) {
        if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP)) return dir;
    }
    if (home && !home->empty()) return home->back() == '/' ? *home + "Desktop" : *home + "/Desktop";
    return {};
}

}  // namespace

std::string_view shortcut_extension() { return "desktop"; }

std::vector<std::string> desktop_folders(const Env& env) {
    std::vector<std::string> folders;
    // There is no shared desktop on this system.
    if (std::string user = configured_desktop(env); !user.empty() && exists(user)) folders.push_back(user);
    return folders;
}

std::optional<std::string> read_shortcut_target(const std::string& shortcut_path) {
    // Through our own open, which never waits on a pipe and takes only a regular file.
    const auto read = read_file_up_to(shortcut_path, kLargestShortcut);
    if (!read) return std::nullopt;
    const std::string& text = read.value();
    KeyFile key_file;
    if (!g_key_file_load_from_data(key_file.file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    char* exec = g_key_file_get_string(key_file.file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
    if (!exec) return std::nullopt;
    auto program = program_of_exec(exec);
    g_free(exec);
    return program;
}

}  // namespace korvelin::platform
