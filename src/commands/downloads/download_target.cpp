#include "commands/downloads/download_target.h"

#include "platform/folders.h"

namespace korvelin::commands {

std::string download_file_name(std::string_view url) {
    // A query or a fragment names no file: a signed link's token would become part of the name,
    // which Windows cannot even store.
    std::string_view rest = url.substr(0, url.find_first_of("?#"));
    while (!rest.empty()) {
        const auto slash = rest.rfind('/');
        const auto piece = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (!piece.empty()) {
            if (piece.find_first_of("\\:") != std::string_view::npos) break;
            return std::string(piece);
        }
        rest = rest.substr(0, slash);
    }
    return "setup.exe";
}

DownloadFolder download_folder(const Env& env, const std::optional<std::string>& target_dir) {
    if (target_dir && !target_dir->empty()) return {*target_dir, true};
    return {platform::downloads_dir(env), false};
}

std::string join_file(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == platform::kSeparator)) return folder + name;
    return folder + platform::kSeparator + name;
}

}  // namespace korvelin::commands
