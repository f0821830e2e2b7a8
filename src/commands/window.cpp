#include "commands/window.h"

namespace korvelin::commands {

void close_window(WindowControls& window) { window.close(); }

void minimize_window(WindowControls& window) { window.minimize(); }

void toggle_maximize(WindowControls& window) {
    if (window.is_maximized().value_or(false)) window.unmaximize();
    else window.maximize();
}

bool is_web_address(const std::string& url) {
    // The shell takes the address up to its first NUL: an address holding one would open another.
    if (url.find('\0') != std::string::npos) return false;
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

void open_url(const AddressOpener& opener, const std::string& url) {
    if (!is_web_address(url) || !opener) return;
    opener(url);
}

}  // namespace korvelin::commands
