#pragma once
// The launcher's own page: where it is loaded from and which addresses are its own. Calls are
// served, and navigation allowed, only for these. The page's origin is the backend's (each
// engine serves the embedded page its own way); the page's storage is kept per origin, so a
// backend never changes its origin once released.

#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"

namespace korvelin::shell {

/// The development server of a development build, else the window's page under `origin`
/// (scheme and host, without a slash at the end).
std::string page_address(const app::AppContext& app, std::string_view origin);

/// What every address of our own pages begins with: `origin` + "/", and the development
/// server of a development build.
std::vector<std::string> own_page_prefixes(const app::AppContext& app, std::string_view origin);

/// Whether `uri` (none: no address) is a page of ours.
bool is_own_page(const app::AppContext& app, std::string_view origin, const char* uri);

}  // namespace korvelin::shell
