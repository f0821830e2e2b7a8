// Splitting an installer's argument line as a Windows program splits its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

using namespace korvelin;

TEST(CommandLine, SplitsLikeAWindowsProgram) {
    using V = std::vector<std::string>;
    EXPECT_EQ(platform::split_command_line("/S /D=C:\\KORVELIN\\My Folder"),
              (V{"/S", "/D=C:\\KORVELIN\\My", "Folder"}));
    EXPECT_EQ(platform::split_command_line(""), V{});
    EXPECT_EQ(platform::split_command_line("  a\t b  "), (V{"a", "b"}));
    EXPECT_EQ(platform::split_command_line("\"a b\" c"), (V{"a b", "c"}));
    EXPECT_EQ(platform::split_command_line("a\\\\\"b c\""), (V{"a\\b c"}));
    EXPECT_EQ(platform::split_command_line("a\\\"b"), (V{"a\"b"}));
    EXPECT_EQ(platform::split_command_line("a\\b\\\\"), (V{"a\\b\\\\"}));
    EXPECT_EQ(platform::split_command_line("\"\""), (V{""}));
    EXPECT_EQ(platform::split_command_line("\"a\"\"b\""), (V{"a\"b"}));
}
