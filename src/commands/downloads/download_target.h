#pragma once
// Where a download is saved: the folder and the file name taken from the address text.

#include <optional>
#include <string>
#include <string_view>

#include "env.h"

namespace korvelin::commands {

/// The last non-empty piece of the address text before its first "?" or "#", split at "/", taken
/// unchanged (no percent-decoding); "setup.exe" when there is none or when it holds a backslash
/// or a colon.
std::string download_file_name(std::string_view url);

/// `targetDir` when given and not empty, else the downloads folder.
struct DownloadFolder {
    std::string path;
    bool from_target_dir;
};
DownloadFolder download_folder(const Env& env, const std::optional<std::string>& target_dir);

/// The folder joined with the name: a separator between them unless the folder ends with one.
std::string join_file(const std::string& folder, const std::string& name);

}  // namespace korvelin::commands
