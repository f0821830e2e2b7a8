#pragma once
// ZIP archives built by the tests.

#include <optional>
#include <string>
#include <vector>

namespace korvelin::test {

struct ZipEntrySpec {
    std::string name;
    std::string content;                // ignored for folder entries
    bool folder = false;                // added as a folder entry (name as given)
    bool store = false;                 // stored rather than deflated
    std::optional<unsigned> unix_mode;  // full st_mode, e.g. S_IFREG | 0755 or S_IFLNK | 0777
    bool encrypted = false;             // AES-256 with the password "secret"
};

/// Writes the archive; throws when the ZIP library refuses.
void write_zip(const std::string& path, const std::vector<ZipEntrySpec>& entries);

/// Replaces the first occurrence of `from` in the file's bytes by `to` (same length).
void patch_bytes(const std::string& path, const std::string& from, const std::string& to);

}  // namespace korvelin::test
