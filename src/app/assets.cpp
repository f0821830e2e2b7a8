/*
 * Resolves a request path to an entry of the embedded asset table, and names a content type from a
 * file extension. find_asset cuts off any query or fragment and makes the path start with one "/".
 * It then tries the exact path, the path plus ".html" and the path plus "/index.html". When none
 * of these is in the table it returns "/index.html" itself, so unknown routes get the page. Both
 * lookups are linear scans.
 */
#include "app/assets.h"

#include <string>

namespace korvelin::app {

namespace {

// The first entry with an equal path wins, so a later duplicate in the table is never returned.
const Asset* exact(std::span<const Asset> table, std::string_view path) {
    for (const auto& asset : table)
        if (asset.path == path) return &asset;
    return nullptr;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
    // The query and fragment never name a file.
    if (auto cut = request_path.find_first_of("?#"); cut != std::string_view::npos)
        request_path = request_path.substr(0, cut);
    // One leading '/' is dropped and then put back in key, so "x" and "/x" find the same entry; an
    // empty path, as from "/" or "?q", becomes index.html.
    std::string path(request_path);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    const std::string key = "/" + path;
    // Trace: "/docs?x" gives key "/docs", tried as "/docs", "/docs.html", "/docs/index.html", then
    // "/index.html".
    if (auto* hit = exact(table, key)) return hit;
    if (auto* hit = exact(table, key + ".html")) return hit;
    if (auto* hit = exact(table, key + "/index.html")) return hit;
    return exact(table, "/index.html");
}

std::string_view content_type_for(std::string_view path) {
    struct Type {
        std::string_view extension, type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},      {".json", "application/json"}, {".png", "image/png"},
        {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},      {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},   {".webp", "image/webp"},       {".woff2", "font/woff2"},
        {".woff", "font/woff"},    {".txt", "text/plain"},        {".wasm", "application/wasm"},
    };
    // The first extension that matches wins, and the match is case-sensitive, so "LOGO.PNG" falls
    // through to application/octet-stream.
    for (const auto& t : kTypes)
        if (ends_with(path, t.extension)) return t.type;
    return "application/octet-stream";
}

}  // namespace korvelin::app
