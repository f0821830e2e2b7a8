#pragma once
// The launcher's own page: where it is loaded from and which addresses are its own. Calls are
// served, and navigation allowed, only for these.

#include <string>

#include "app/config.h"

namespace korvelin::shell {

inline constexpr const char* kAppScheme = "korvelin";
inline constexpr const char* kAppOrigin = "korvelin://localhost";

/// The development server of a development build, else the window's page on the application's
/// scheme.
std::string page_address(const app::AppContext& app);

/// Whether `uri` (none: no address) is a page of ours: on the application's scheme, or on the
/// development server of a development build.
bool is_own_page(const app::AppContext& app, const char* uri);

}  // namespace korvelin::shell
