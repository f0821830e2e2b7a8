#pragma once
// The compiled-in application configuration: identity, window "main", page source,
// icons and the page's grant of the shell's built-in operations.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/assets.h"

namespace korvelin::app {

struct Identity {
    std::string product_name = "KORVELIN Launcher";
    std::string version = KORVELIN_APP_VERSION;
    std::string identifier = "ru.korvelin.launcher";
    std::string authors = "KORVELIN";
    std::string description = "KORVELIN Launcher";
    std::string package_name = "korvelin-launcher";
};

struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "KORVELIN // VOLT-DECK";
    int width = 1280, height = 800;
    int min_width = 1024, min_height = 680;
    bool center = true;
    bool decorations = false;
    bool shadow = true;
    bool resizable = true;
    bool visible = true;
    bool focus = true;
    bool fullscreen = false, maximized = false;
    bool zoom_hotkeys_enabled = false;
    bool incognito = false;
};

struct AppContext {
    Identity identity;
    WindowConfig window;
    /// Development builds load the page from here instead of the embedded table.
    std::string dev_url;
    std::span<const Asset> assets;
    /// The default window icon as PNG bytes (32 x 32 RGBA), empty when the build has none.
    std::string_view icon_png;
    /// Built-in shell operations the page may call ("plugin:<module>|<command>").
    std::vector<std::string> granted_builtins;
};

AppContext build_app_context(std::span<const Asset> assets, std::string_view icon_png);

/// Whether the page may call a built-in shell operation by its full name.
bool is_granted(const AppContext& context, std::string_view builtin);

}  // namespace korvelin::app
