#pragma once
// The application's scheme on WebKitGTK: every file of the embedded page table, served as a
// secure scheme that may be fetched across origins.

#include <webkit2/webkit2.h>

#include "app/config.h"

namespace korvelin::shell {

/// The page's address on WebKitGTK; its storage is kept under this origin, so it never changes.
inline constexpr const char* kWebKitScheme = "korvelin";
inline constexpr const char* kWebKitOrigin = "korvelin://localhost";

/// Serves kWebKitScheme on `context` from the table of `app`, which must outlive the context.
void serve_app_scheme(WebKitWebContext* context, const app::AppContext& app);

}  // namespace korvelin::shell
