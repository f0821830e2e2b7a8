// Asset lookup of the page host and the content types.

#include <gtest/gtest.h>

#include "app/assets.h"

using korvelin::app::Asset;

// The cases expect "/index.html" for a path with no entry of its own: the empty path, "/", an
// unknown asset, a route and "//index.html". A query is dropped before the lookup. A path without
// an extension finds its ".html" file or its folder's "index.html".
TEST(Assets, LookupFallsBackToThePage) {
    const Asset table[] = {
        {"/index.html", "page"},     {"/assets/index-1.js", "script"}, {"/content.json", "catalog"},
        {"/news.html", "news page"}, {"/guide/index.html", "guide"},
    };
    struct Case {
        const char* path;
        const char* served;
    };
    const Case cases[] = {
        {"/", "page"},
        {"", "page"},
        {"/index.html", "page"},
        {"/assets/index-1.js", "script"},
        {"/content.json", "catalog"},
        {"/news", "news page"},
        {"/guide", "guide"},
        {"/assets/missing.js", "page"},
        {"/some/route", "page"},
        {"/content.json?x=1", "catalog"},
        {"//index.html", "page"},
    };
    for (const auto& c : cases) {
        const Asset* hit = korvelin::app::find_asset(table, c.path);
        ASSERT_NE(hit, nullptr) << c.path;
        EXPECT_EQ(hit->bytes, c.served) << c.path;
    }
    // An empty table yields null rather than any page.
    EXPECT_EQ(korvelin::app::find_asset({}, "/"), nullptr);
}

// The type comes from the file's extension, whatever the name before it. Any extension not listed
// falls to application/octet-stream.
TEST(Assets, ContentTypes) {
    using korvelin::app::content_type_for;
    EXPECT_EQ(content_type_for("/index.html"), "text/html");
    EXPECT_EQ(content_type_for("/assets/index-VXzETJkI.js"), "text/javascript");
    EXPECT_EQ(content_type_for("/assets/index.css"), "text/css");
    EXPECT_EQ(content_type_for("/content.json"), "application/json");
    EXPECT_EQ(content_type_for("/logo.png"), "image/png");
    EXPECT_EQ(content_type_for("/banners/banner-1.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for("/unknown.bin"), "application/octet-stream");
}

// Checks the table built into the program. "/" must resolve to a page holding the element with id
// "root", and at least one entry must be served as JavaScript.
TEST(Assets, TheBuiltPageIsEmbedded) {
    const auto table = korvelin::app::embedded_assets();
    const Asset* page = korvelin::app::find_asset(table, "/");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->bytes.find("id=\"root\""), std::string_view::npos);
    bool has_script = false;
    for (const auto& a : table)
        if (korvelin::app::content_type_for(a.path) == "text/javascript") has_script = true;
    EXPECT_TRUE(has_script);
}
