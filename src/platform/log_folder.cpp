/*
 * Makes the log folder and any missing folders above it, then opens it through LogFolder::open.
 */
#include <system_error>

#include "platform/log_folder.h"

namespace korvelin::platform {

std::optional<LogFolder> LogFolder::create(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::nullopt;
    return open(folder);
}

}  // namespace korvelin::platform
