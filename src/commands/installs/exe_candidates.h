#pragma once
// Choosing a product's executable among the files of its folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvelin::commands {

/// The text after the last dot of a file name; none when there is no dot, or the only dot
/// begins the name (".exe" has no extension).
std::optional<std::string_view> extension_of(std::string_view name);
/// The name without its last extension (the whole name when it has none).
std::string_view stem_of(std::string_view name);
/// Whether the name's extension is "exe" in any ASCII case.
bool has_exe_extension(std::string_view name);

/// A launch candidate: the folder joined with an entry's name.
struct ExeCandidate {
    std::string path;
    std::string stem;  // lower-cased text of the name's stem
    int rank = 0;      // 2 installer-like, 1 uninstaller-like, 0 anything else
};
ExeCandidate make_exe_candidate(std::string path, std::string_view name);

/// Whether `a` is ordered before `b`: lower rank first, then the smaller stem in byte order.
bool compare_exe_candidates(const ExeCandidate& a, const ExeCandidate& b);

/// The ".exe" entries directly in the folder in launch order (stable: ties keep listing order).
std::vector<ExeCandidate> launch_candidates(const std::string& folder);

/// The main executable of a folder: the first in name order of its ".exe" entries whose
/// lower-cased name holds none of "setup", "install", "uninst".
std::optional<std::string> find_main_exe(const std::string& folder);

/// The name with every ".exe" removed (exact case, left to right, without overlap, once).
std::string exe_stem(std::string_view name);

}  // namespace korvelin::commands
