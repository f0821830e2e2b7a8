#pragma once
// The embedded asset table: the built page, compiled into the executable.

#include <span>
#include <string_view>

namespace korvelin::app {

struct Asset {
    std::string_view path;  // request path with a leading "/"
    std::string_view bytes;
};

/// The table generated from the built page at build time.
std::span<const Asset> embedded_assets();

/// Lookup of a request path: P, P + ".html", P + "/index.html", then the page itself.
/// Gives nullptr only when the table has no page at all.
const Asset* find_asset(std::span<const Asset> table, std::string_view request_path);

/// The content type that the file's extension names.
std::string_view content_type_for(std::string_view path);

}  // namespace korvelin::app
