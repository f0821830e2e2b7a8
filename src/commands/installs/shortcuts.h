#pragma once
// Finding the desktop shortcuts that belong to a product.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "env.h"

namespace korvelin::commands {

/// What the finder takes from the system, given explicitly so that it can be exercised alone.
struct ShortcutSearch {
    std::vector<std::string> desktops;     // in search order
    std::optional<std::string> self_path;  // the launcher's own executable, when known
    std::string install_root;
    char separator = '/';
    std::function<std::optional<std::string>(const std::string&)> read_target;
};

/// The shortcut files on the desktops that belong to the product, as full paths, in the order
/// found: a shortcut to the launcher itself never; otherwise one whose target lies in one of
/// `folders` or in any sub-folder of the install root, or whose name contains `name` when its
/// target lies in the install root or cannot be read. Only regular files are shortcuts.
std::vector<std::string> find_desktop_shortcuts(const ShortcutSearch& search, const std::string& name,
                                                const std::vector<std::string>& folders);

/// The same over this system's desktops, own path and install root.
std::vector<std::string> find_desktop_shortcuts(const Env& env, const std::string& name,
                                                const std::vector<std::string>& folders);

}  // namespace korvelin::commands
