#include "platform/web_view_folders.h"

#include "platform/posix/base_folders.h"

namespace korvelin::platform {

namespace {

// When base_folder names no folder, /tmp joined with the home-relative part is used instead, e.g.
// /tmp/.cache.
std::filesystem::path base_or_temporary(const Env& env, const char* variable, const char* under_home) {
    return base_folder(env, variable, under_home).value_or(std::filesystem::path("/tmp") / under_home);
}

}  // namespace

// The data and cache folders each end in `identifier`.
WebViewFolders web_view_folders(const Env& env, const std::string& identifier) {
    return {base_or_temporary(env, "XDG_DATA_HOME", ".local/share") / identifier,
            base_or_temporary(env, "XDG_CACHE_HOME", ".cache") / identifier};
}

}  // namespace korvelin::platform
