// Desktop shortcuts as the platform reads them, and the desktop folders it names.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "env.h"
#include "platform/desktop.h"
#include "support/desktop_entry.h"
#include "support/fs_temp.h"

using namespace korvelin;
using korvelin::test::shortcut;
using korvelin::test::TempDir;

TEST(DesktopEntry, ProgramFromExecWithQuotingAndFieldCodes) {
    TempDir dir;
    // Quotes group a path, %% becomes %, and field codes such as %U and %f are dropped with the
    // rest of the arguments. An unterminated quote yields no program. Unquoted, the key file's
    // escape for a blank splits the path, so only "/opt/a" remains.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/opt/app/run %U", "/opt/app/run"},
        {"\"/opt/My App/run\" --x %f", "/opt/My App/run"},
        {"'/opt/q\\\\uote/a b' -v", "/opt/q\\uote/a b"},
        {"/opt/100%%/run", "/opt/100%/run"},
        {"\"/opt/a\\sb\"", "/opt/a b"},  // the key file's own escape for a blank, then quoting
        {"/opt/a\\sb", "/opt/a"},
        {"\"unterminated", std::nullopt},
    };
    for (const auto& [exec, program] : cases) {
        // The same file is rewritten for each case, so each read sees only that case's Exec line.
        shortcut(dir / "s.desktop", exec);
        EXPECT_EQ(platform::read_shortcut_target(dir / "s.desktop"), program) << exec;
    }
    // A Link entry has no program, and a file that is not a key file also yields nullopt rather
    // than an error.
    test::write_file(dir / "link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.invalid/\n");
    EXPECT_EQ(platform::read_shortcut_target(dir / "link.desktop"), std::nullopt);
    test::write_file(dir / "garbage.desktop", "\x01\x02 not a key file");
    EXPECT_EQ(platform::read_shortcut_target(dir / "garbage.desktop"), std::nullopt);
}

TEST(DesktopFolders, NamedFromTheGivenEnvironment) {
    TempDir dir;
    test::make_dirs(dir / "Desktop");
    test::make_dirs(dir / "Рабочий стол");
    // With only HOME set, HOME/Desktop is named. XDG_DESKTOP_DIR replaces it, even with a
    // non-ASCII folder name. A HOME that does not exist gives an empty list.
    EXPECT_EQ(platform::desktop_folders(Env::with_vars({{"HOME", dir.path()}})),
              std::vector<std::string>{dir / "Desktop"});
    EXPECT_EQ(
        platform::desktop_folders(Env::with_vars({{"HOME", dir.path()}, {"XDG_DESKTOP_DIR", dir / "Рабочий стол"}})),
        std::vector<std::string>{dir / "Рабочий стол"});
    EXPECT_TRUE(platform::desktop_folders(Env::with_vars({{"HOME", dir / "nobody"}})).empty());
}
