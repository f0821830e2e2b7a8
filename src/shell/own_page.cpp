#include "shell/own_page.h"

#include <string_view>

namespace korvelin::shell {

std::string page_address(const app::AppContext& app) {
    if (!app.dev_url.empty()) return app.dev_url;
    return std::string(kAppOrigin) + "/" + app.window.url;
}

bool is_own_page(const app::AppContext& app, const char* uri) {
    if (!uri) return false;
    const std::string_view u(uri);
    const std::string own = std::string(kAppOrigin) + "/";
    if (u.rfind(own, 0) == 0) return true;
    return !app.dev_url.empty() && u.rfind(app.dev_url, 0) == 0;
}

}  // namespace korvelin::shell
