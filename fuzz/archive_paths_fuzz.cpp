// The entry-name checks of portable archives: whatever the names, no accepted entry may leave
// the install folder. Input: entry names separated by line feeds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "commands/installs/archive_paths.h"

using namespace korvelin::commands;

// Splits on line feeds and keeps empty names: "a\n\nb\n" gives "a", "", "b", "", and empty input
// gives one empty name. No element is ever nullopt.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::optional<std::string>> names;
    std::size_t start = 0;
    while (start <= input.size()) {
        const auto end = input.find('\n', start);
        names.emplace_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const auto root = common_archive_root(names);
    // A common root, when one is given, must end in its only '/': "pkg/" passes, while "a/b/" and
    // "pkg" abort.
    if (root && (root->empty() || root->back() != '/' || root->find('/') != root->size() - 1)) std::abort();
    for (const auto& name : names) {
        const EntryPath path = entry_path(*name, root);
        // Only entries resolved as targets are checked. Each of their components must be one plain
        // name, with no separator, no "." or ".." and no drive prefix such as "C:".
        if (path.kind != EntryPath::Kind::target) continue;
        for (const std::string& c : path.components) {
            if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos ||
                c.find('\\') != std::string::npos)
                std::abort();
            if (c.size() >= 2 && c[1] == ':' && std::isalpha(static_cast<unsigned char>(c[0]))) std::abort();
        }
    }
    return 0;
}
