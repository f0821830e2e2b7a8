// Splitting an installer's argument line as a Windows program splits its own, and joining
// arguments so that it splits them back as they were.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

using namespace korvelin;

TEST(CommandLine, SplitsLikeAWindowsProgram) {
    using V = std::vector<std::string>;
    // Without quotes, the blank inside the folder name splits the argument in two.
    EXPECT_EQ(platform::split_command_line("/S /D=C:\\KORVELIN\\My Folder"),
              (V{"/S", "/D=C:\\KORVELIN\\My", "Folder"}));
    EXPECT_EQ(platform::split_command_line(""), V{});
    EXPECT_EQ(platform::split_command_line("  a\t b  "), (V{"a", "b"}));
    EXPECT_EQ(platform::split_command_line("\"a b\" c"), (V{"a b", "c"}));
    // Two backslashes before a quote give one backslash, and the quote then opens a quoted part,
    // so "b c" stays together.
    EXPECT_EQ(platform::split_command_line("a\\\\\"b c\""), (V{"a\\b c"}));
    // An odd number of backslashes before a quote gives a literal quote.
    EXPECT_EQ(platform::split_command_line("a\\\"b"), (V{"a\"b"}));
    // Backslashes that no quote follows are kept as they are, trailing ones included.
    EXPECT_EQ(platform::split_command_line("a\\b\\\\"), (V{"a\\b\\\\"}));
    // A pair of quotes with nothing between them still makes one empty argument.
    EXPECT_EQ(platform::split_command_line("\"\""), (V{""}));
    // Inside quotes, a doubled quote gives one literal quote.
    EXPECT_EQ(platform::split_command_line("\"a\"\"b\""), (V{"a\"b"}));
}

TEST(CommandLine, JoinedArgumentsSplitBackAsTheyWere) {
    using V = std::vector<std::string>;
    struct Case {
        V args;
        const char* line;  // nullptr: only the round trip is checked
    };
    // An argument is quoted only when it is empty or holds a blank. A trailing backslash before
    // the closing quote is doubled so it does not escape that quote, and an inner quote is escaped
    // with one backslash. The UNC path has no blank, so it stays unquoted.
    const Case cases[] = {
        {{"/S", "/D=C:\\Games\\My Games"}, "/S \"/D=C:\\Games\\My Games\""},
        {{"/S", "/R", "/UPDATE"}, "/S /R /UPDATE"},
        {{}, ""},
        {{""}, "\"\""},
        {{"", "x", ""}, "\"\" x \"\""},
        {{"a\"b"}, "\"a\\\"b\""},
        {{"C:\\My Path\\"}, "\"C:\\My Path\\\\\""},
        {{"\\\\server\\share\\dir"}, "\\\\server\\share\\dir"},
        {{"a\\\\\"b c"}, nullptr},
        {{"tab\there", "line\nbreak", "\\"}, nullptr},
        {{"\"\"", "\"", "\\\""}, nullptr},
        {{"ю я", "--exit=1603"}, nullptr},
    };
    for (const auto& c : cases) {
        const std::string line = platform::join_command_line(c.args);
        if (c.line) {
            EXPECT_EQ(line, c.line);
        }
        // Every case, including those with no expected line, must split back into exactly the
        // arguments it was joined from.
        EXPECT_EQ(platform::split_command_line(line), c.args) << line;
    }
}
