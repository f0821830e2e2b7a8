// Joining and splitting paths with the platform's separator.

#include <gtest/gtest.h>

#include "platform/paths.h"

using namespace korvelin;

// join_path drops the base when the second part is absolute and adds a separator even for an empty
// part, while parent_of gives an empty text both for a bare name and for the root itself.
TEST(PathJoin, SeparatorAbsoluteAndEmpty) {
    EXPECT_EQ(platform::join_path("/a", "b"), "/a/b");
    EXPECT_EQ(platform::join_path("/a/", "b"), "/a/b");
    EXPECT_EQ(platform::join_path("/a", "/b"), "/b");
    EXPECT_EQ(platform::join_path("/a", ""), "/a/");
    EXPECT_EQ(platform::join_path("", "b"), "b");
    EXPECT_EQ(platform::file_name_of("/x/app.exe"), "app.exe");
    EXPECT_EQ(platform::file_name_of("/x/dir/"), "dir");
    EXPECT_EQ(platform::parent_of("/x/app.exe"), "/x");
    EXPECT_EQ(platform::parent_of("/app.exe"), "/");
    EXPECT_EQ(platform::parent_of("app.exe"), "");
    EXPECT_EQ(platform::parent_of("/"), "");
}
