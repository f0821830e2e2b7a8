/*
 * Builds the compiled-in AppContext from the asset table and icon bytes, and answers whether a
 * built-in operation is in its grant list. dev_url is set only when the build defines
 * KORVELIN_DEV_SERVER; otherwise it stays empty.
 */
#include "app/config.h"

#include <algorithm>

namespace korvelin::app {

AppContext build_app_context(std::span<const Asset> assets, std::string_view icon_png) {
    AppContext context;
#ifdef KORVELIN_DEV_SERVER
    context.dev_url = KORVELIN_DEV_SERVER;
#endif
    context.assets = assets;
    context.icon_png = icon_png;
    // The defaults the page relies on plus the five window operations; nothing that
    // resizes, moves or full-screens the window.
    context.granted_builtins = {
        "plugin:app|version",           "plugin:app|name",
        "plugin:event|listen",          "plugin:event|unlisten",
        "plugin:window|close",          "plugin:window|minimize",
        "plugin:window|maximize",       "plugin:window|unmaximize",
        "plugin:window|start_dragging", "plugin:window|is_maximized",
        "plugin:window|is_minimized",   "plugin:window|is_fullscreen",
        "plugin:window|is_visible",     "plugin:window|is_focused",
        "plugin:window|title",          "plugin:window|inner_size",
        "plugin:window|outer_size",     "plugin:window|scale_factor",
    };
    return context;
}

bool is_granted(const AppContext& context, std::string_view builtin) {
    // A linear search for an exact, case-sensitive match of the full "plugin:<module>|<command>"
    // name; any name not in the list, such as "plugin:window|set_size", is refused.
    return std::find(context.granted_builtins.begin(), context.granted_builtins.end(), builtin) !=
           context.granted_builtins.end();
}

}  // namespace korvelin::app
