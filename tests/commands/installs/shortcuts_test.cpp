// The desktop shortcut finder: its rules for a product's folder, the install root and the
// product's name, its own shortcut never selected, and the desktops in order.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/installs/shortcuts.h"
#include "platform/desktop.h"
#include "support/desktop_entry.h"
#include "support/fs_temp.h"

using namespace korvelin;
using korvelin::test::shortcut;
using korvelin::test::TempDir;

namespace {

// Results are sorted before comparing so the tests do not depend on directory listing order;
// TwoDesktopsInOrder calls the finder unsorted on purpose.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

struct Finder : ::testing::Test {
    TempDir dir;
    commands::ShortcutSearch search;
    Finder() {
        test::make_dirs(dir / "user");
        test::make_dirs(dir / "public");
        search.desktops = {dir / "user", dir / "public"};
        // Compared ignoring case: the self shortcut below names it in other case and is still left
        // out.
        search.self_path = "/usr/lib/korvelin/Korvelin-Launcher";
        search.install_root = "/home/u/KORVELIN";
        search.read_target = platform::read_shortcut_target;
    }
    // No folders by default, so only the root and name rules can select.
    std::vector<std::string> find(const std::string& name, std::vector<std::string> folders = {}) {
        return sorted(commands::find_desktop_shortcuts(search, name, folders));
    }
    std::string user(const std::string& n) { return dir / ("user/" + n); }
};

TEST_F(Finder, SelfIsNeverSelectedWhateverTheRule) {
    // This target lies outside the install root but inside the folder given below, so without the
    // self check the folder rule would take it.
    shortcut(user("Korvelin.desktop"), "/USR/lib/korvelin/korvelin-launcher");
    shortcut(user("other.desktop"), "/home/u/KORVELIN/x/bin/x");
    EXPECT_EQ(find("korvelin", {"/usr/lib/korvelin"}), std::vector<std::string>{user("other.desktop")});
    search.self_path.reset();  // unknown own path: the rules apply to it like to any other
    // Two: Korvelin.desktop by the folder rule and other.desktop by the root rule, which takes it
    // in every call.
    EXPECT_EQ(find("korvelin", {"/usr/lib/korvelin"}).size(), 2u);
}

TEST_F(Finder, FolderRuleWithAndWithoutTrailingSeparators) {
    // Matches are the folder itself or anything below it, ignoring case and a trailing slash; XY
    // fails because the prefix must end at a separator, and $HOME is not expanded.
    const std::pair<const char*, bool> targets[] = {{"/Games/X/bin/a", true},
                                                    {"/games/x/", true},
                                                    {"/GAMES/X", true},
                                                    {"/Games/XY/a", false},
                                                    {"$HOME/Games/X/a", false}};
    int i = 0;
    std::vector<std::string> expected;
    for (const auto& [target, match] : targets) {
        const std::string path = user("s" + std::to_string(i++) + ".desktop");
        shortcut(path, target);
        if (match) expected.push_back(path);
    }
    EXPECT_EQ(find("", {"/Games/X"}), sorted(expected));
    // Trailing separators on the given folder are dropped before comparing.
    EXPECT_EQ(find("", {"/Games/X///"}), sorted(expected));
    EXPECT_EQ(find("", {"\\Games\\X"}), std::vector<std::string>{});  // "\" is no separator here
}

TEST_F(Finder, RootRuleNeedsASubFolderAtAnyDepth) {
    // Deep and sub lie inside a sub-folder of the root; direct lies in the root itself, folder
    // names the sub-folder rather than something in it, and KORVELINX only shares a prefix.
    shortcut(user("deep.desktop"), "/home/u/KORVELIN/other/bin/other");
    shortcut(user("sub.desktop"), "/home/u/KORVELIN/other/x");
    shortcut(user("direct.desktop"), "/home/u/KORVELIN/tool");
    shortcut(user("folder.desktop"), "/home/u/KORVELIN/other/");
    shortcut(user("outside.desktop"), "/home/u/KORVELINX/a/b");
    EXPECT_EQ(find(""), sorted({user("deep.desktop"), user("sub.desktop")}));
    // Three: the two above plus direct.desktop, now taken by the folder rule.
    EXPECT_EQ(find("", {"/home/u/KORVELIN/tool"}).size(), 3u);
}

TEST_F(Finder, NameRuleAndExtensions) {
    // The name matches case-insensitively as part of the file name; these targets sit directly in
    // the root, so the root rule leaves them.
    shortcut(user("Notebook Pro.desktop"), "/home/u/KORVELIN/nb");
    shortcut(user("MY NOTES.DESKTOP"), "/home/u/KORVELIN/notes");
    // An entry that cannot be read still counts for the name rule.
    test::write_file(user("broken Note.desktop"), "not a desktop entry");
    shortcut(user("Note.lnk"), "/opt/x");
    shortcut(user("Note.url"), "/opt/x");
    shortcut(user(".desktop"), "/opt/x");
    EXPECT_EQ(find("Note"),
              sorted({user("Notebook Pro.desktop"), user("MY NOTES.DESKTOP"), user("broken Note.desktop")}));
    // An empty name matches no shortcut, and no target here lies in a sub-folder of the root.
    EXPECT_EQ(find(""), std::vector<std::string>{});
}

// A shortcut whose target lies outside the install root is another program's: its name never
// selects it, only a folder it lies in does. Only regular files are shortcuts at all.
TEST_F(Finder, TheNameRuleNeverTakesAnotherProgramsShortcut) {
    // Every name contains go in some case, but each target is outside the root: a path elsewhere,
    // a bare command name, or a folder that only shares the root's prefix.
    const std::pair<const char*, const char*> others[] = {{"Google Chrome", "/opt/google/chrome/chrome"},
                                                          {"Mongo Compass", "mongodb-compass"},
                                                          {"cargo-docs", "/home/u/.cargo/bin/cargo"},
                                                          {"Go Next Door", "/home/u/KORVELINX/go"}};
    for (const auto& [name, target] : others) shortcut(user(std::string(name) + ".desktop"), target);
    const std::pair<const char*, const char*> ours[] = {{"Go", "/home/u/KORVELIN/go"},
                                                        {"Go Root", "/home/u/KORVELIN/"},
                                                        {"Go In Its Folder", "/home/u/KORVELIN/go/bin/go"}};
    std::vector<std::string> expected;
    for (const auto& [name, target] : ours) {
        shortcut(user(std::string(name) + ".desktop"), target);
        expected.push_back(user(std::string(name) + ".desktop"));
    }
    test::write_file(user("Go unreadable.desktop"), "not a desktop entry");
    expected.push_back(user("Go unreadable.desktop"));
    // A folder and a link named like shortcuts are not regular files and are skipped, so
    // Go.desktop appears once.
    test::make_dirs(user("folder-go.desktop"));
    ASSERT_EQ(::symlink(user("Go.desktop").c_str(), user("link-go.desktop").c_str()), 0);
    EXPECT_EQ(find("Go"), sorted(expected));
    // Of the names holding an e, only these two have targets inside the root or unreadable.
    EXPECT_EQ(find("e"), sorted({user("Go In Its Folder.desktop"), user("Go unreadable.desktop")}));
    // The folder rule still takes a shortcut outside the root, whatever its name.
    EXPECT_EQ(find("zzz", {"/opt/google"}), sorted({user("Google Chrome.desktop"), user("Go In Its Folder.desktop")}));
}

TEST_F(Finder, AShortcutFileBeyondItsSizeIsJudgedByItsNameAlone) {
    const std::string path = user("Big Note.desktop");
    const std::string entry = "[Desktop Entry]\nType=Application\nName=X\nExec=/home/u/KORVELIN/x/bin/x\n";
    const std::pair<std::uint64_t, bool> sizes[] = {
        {platform::kLargestShortcut, true}, {platform::kLargestShortcut + 1, false}, {std::uint64_t{1} << 40, false}};
    for (const auto& [size, target_read] : sizes) {
        // Up to twice the limit the file is written in full; beyond that, 1 << 40 bytes, it is
        // made sparse.
        if (size <= 2 * platform::kLargestShortcut) {
            // Still a well-formed entry: a comment fills it up.
            test::write_file(path, entry + "#" + std::string(size - entry.size() - 2, 'x') + "\n");
        } else {
            test::write_file(path, entry);
            std::filesystem::resize_file(path, size);  // sparse: nothing of it is on the disk
        }
        ASSERT_EQ(std::filesystem::file_size(path), size);
        // Only the target selects it without the name (the root rule).
        EXPECT_EQ(find(""), target_read ? std::vector<std::string>{path} : std::vector<std::string>{}) << size;
        // One byte over the limit the target is not read, yet the name still selects it.
        EXPECT_EQ(find("note"), std::vector<std::string>{path}) << size;
    }
}

TEST_F(Finder, TwoDesktopsInOrder) {
    shortcut(user("Prod.desktop"), "/home/u/KORVELIN/prod");
    shortcut(dir / "public/Prod.desktop", "/home/u/KORVELIN/prod");
    // Unsorted: the user desktop's match comes first, and the same target in two desktops gives
    // two entries.
    EXPECT_EQ(commands::find_desktop_shortcuts(search, "prod", {}),
              (std::vector<std::string>{user("Prod.desktop"), dir / "public/Prod.desktop"}));
}
