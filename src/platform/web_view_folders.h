#pragma once
// Where the web view keeps what it stores for the page (its storage and its caches).

#include <filesystem>
#include <string>

#include "env.h"

namespace korvelin::platform {

struct WebViewFolders {
    std::filesystem::path data;
    std::filesystem::path cache;
};

/// The folders of the application `identifier` in the user's data and cache folders; without
/// any home they lie under the temporary folder rather than nowhere.
WebViewFolders web_view_folders(const Env& env, const std::string& identifier);

}  // namespace korvelin::platform
