/*
 * Decides where the launcher's page is loaded from and which addresses count as its own, by plain
 * string prefixes: the origin followed by a slash, and the development server's address when one
 * is set.
 */
#include "shell/own_page.h"

namespace korvelin::shell {

std::string page_address(const app::AppContext& app, std::string_view origin) {
    if (!app.dev_url.empty()) return app.dev_url;
    return std::string(origin) + "/" + app.window.url;
}

std::vector<std::string> own_page_prefixes(const app::AppContext& app, std::string_view origin) {
    // The slash keeps "http://own.localhost.elsewhere/" and "http://own.localhost:81/" out.
    std::vector<std::string> prefixes{std::string(origin) + "/"};
    if (!app.dev_url.empty()) prefixes.push_back(app.dev_url);
    return prefixes;
}

bool is_own_page(const app::AppContext& app, std::string_view origin, const char* uri) {
    if (!uri) return false;
    const std::string_view u(uri);
    for (const auto& prefix : own_page_prefixes(app, origin))
        if (u.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace korvelin::shell
