/*
 * Picks executables out of a folder listing by their names alone. Launch candidates are ranked so
 * installer- and uninstaller-like names come last, and find_main_exe skips those names outright.
 * exe_stem derives a bare stem from a catalog name.
 */
#include "commands/installs/exe_candidates.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace korvelin::commands {

std::optional<std::string_view> extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    // dot == 0 makes ".exe" have no extension; "a.tar.gz" gives "gz", and "a." gives an empty
    // extension.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string_view stem_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

bool has_exe_extension(std::string_view name) {
    const auto extension = extension_of(name);
    return extension && platform::equals_ascii_nocase(*extension, "exe");
}

ExeCandidate make_exe_candidate(std::string path, std::string_view name) {
    ExeCandidate candidate{std::move(path), platform::lower_text(stem_of(name)), 0};
    const std::string& s = candidate.stem;
    // "install" is tested first, so "uninstall.exe" ranks 2, not 1; only names that hold "uninst"
    // without "install", such as "uninst.exe", rank 1.
    if (s.find("setup") != std::string::npos || s.find("install") != std::string::npos) candidate.rank = 2;
    else if (s.find("uninst") != std::string::npos) candidate.rank = 1;
    return candidate;
}

bool compare_exe_candidates(const ExeCandidate& a, const ExeCandidate& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
    return a.stem < b.stem;
}

std::vector<ExeCandidate> launch_candidates(const std::string& folder) {
    std::vector<ExeCandidate> candidates;
    if (auto entries = platform::list_dir(folder)) {
        for (const auto& entry : *entries)
            if (has_exe_extension(entry.name))
                candidates.push_back(make_exe_candidate(platform::join_path(folder, entry.name), entry.name));
    }
    // Stable, so among equal ranks and equal stems (for example "Game.exe" and "game.EXE") the
    // listing's order decides.
    std::stable_sort(candidates.begin(), candidates.end(), compare_exe_candidates);
    return candidates;
}

std::optional<std::string> find_main_exe(const std::string& folder) {
    if (!platform::exists(folder)) return std::nullopt;
    auto entries = platform::list_dir(folder);
    if (!entries) return std::nullopt;
    std::optional<std::string> best;
    for (const auto& entry : *entries) {
        if (!has_exe_extension(entry.name)) continue;
        const std::string lower = platform::lower_text(entry.name);
        if (lower.find("setup") != std::string::npos || lower.find("install") != std::string::npos ||
            lower.find("uninst") != std::string::npos)
            continue;
        // Compares the names as listed, in their own case: "Zed.exe" comes before "alpha.exe"
        // because 'Z' is a smaller byte than 'a'.
        if (!best || entry.name < *best) best = entry.name;
    }
    if (!best) return std::nullopt;
    return platform::join_path(folder, *best);
}

std::string exe_stem(std::string_view name) {
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        // compare with a count past the end compares only the shorter tail, so no bounds check is
        // needed: "a.exe.exe" gives "a", while "A.EXE" stays unchanged.
        if (name.compare(i, 4, ".exe") == 0) {
            i += 4;
        } else {
            out.push_back(name[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace korvelin::commands
