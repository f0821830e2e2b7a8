// The launch candidates' text rules: rank, stem and byte order, the ".exe" extension and stem,
// and the main program of a folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "commands/installs/exe_candidates.h"
#include "support/fs_temp.h"

using namespace korvelin;
using namespace korvelin::commands;

namespace {

// Each name serves as both path and file name; stable_sort keeps the input order among ties, so
// equal stems come out as given.
std::vector<std::string> order(std::vector<std::string> names) {
    std::vector<ExeCandidate> candidates;
    for (const auto& name : names) candidates.push_back(make_exe_candidate(name, name));
    std::stable_sort(candidates.begin(), candidates.end(), compare_exe_candidates);
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.path);
    return out;
}

}  // namespace

TEST(ExeCandidates, RankThenStemByteOrder) {
    // By the expected orders, an ordinary name sorts first, then uninst, setup and uninstall, and
    // install_wizard comes before Setup; the stem decides only within one rank.
    EXPECT_EQ(order({"setup.exe", "uninstall.exe", "uninst.exe", "Editor.exe"}),
              (std::vector<std::string>{"Editor.exe", "uninst.exe", "setup.exe", "uninstall.exe"}));
    // Stems are lowercased, so this is the order of "a" and "b".
    EXPECT_EQ(order({"b.exe", "A.exe"}), (std::vector<std::string>{"A.exe", "b.exe"}));
    EXPECT_EQ(order({"Setup.exe", "install_wizard.exe"}),
              (std::vector<std::string>{"install_wizard.exe", "Setup.exe"}));
    EXPECT_EQ(make_exe_candidate("x", "unins000.exe").rank, 0);
    // Lowercasing reaches Cyrillic letters too, and the extension is dropped whatever its case.
    EXPECT_EQ(make_exe_candidate("x", "МОЙ_SETUP.EXE").stem, "мой_setup");
    // A prefix comes first; equal stems compare equal both ways and keep their order.
    EXPECT_EQ(order({"appx.exe", "app.exe"}), (std::vector<std::string>{"app.exe", "appx.exe"}));
    EXPECT_EQ(order({"APP.exe", "app.EXE"}), (std::vector<std::string>{"APP.exe", "app.EXE"}));
    EXPECT_FALSE(compare_exe_candidates(make_exe_candidate("1", "App.exe"), make_exe_candidate("2", "app.exe")));
    // Bytes, not code points of UTF-16: "é" (C3 A9) sorts after "z".
    EXPECT_EQ(order({"é.exe", "z.exe"}), (std::vector<std::string>{"z.exe", "é.exe"}));
}

TEST(ExeCandidates, ExtensionAndStem) {
    struct Case {
        const char* name;
        bool exe;
        const char* stem;
    } cases[] = {{"APP.EXE", true, "APP"}, {"app.exe.bak", false, "app.exe"}, {".exe", false, ".exe"},
                 {"..exe", true, "."},     {"tool", false, "tool"},           {"a.b.exe", true, "a.b"}};
    // The extension test ignores case but needs something before ".exe", so ".exe" alone fails
    // while "..exe" passes; the stem drops only the last extension and keeps a name with only a
    // leading dot whole.
    for (const auto& c : cases) {
        EXPECT_EQ(has_exe_extension(c.name), c.exe) << c.name;
        EXPECT_EQ(stem_of(c.name), c.stem) << c.name;
    }
}

TEST(ExeStem, RemovesEveryExactOccurrenceOnce) {
    // Only the lowercase ".exe" is removed, at each place it occurs, without rescanning:
    // "..exeexe" loses the ".exe" at its second byte, and the ".exe" this leaves behind stays.
    const std::pair<const char*, const char*> cases[] = {{"Foo.exe", "Foo"},     {"a.exe.exe", "a"},
                                                         {"Foo.EXE", "Foo.EXE"}, {"x.exeb", "xb"},
                                                         {"..exeexe", ".exe"},   {"", ""}};
    for (const auto& [name, stem] : cases) EXPECT_EQ(exe_stem(name), stem) << name;
}

TEST(FindMainExe, ExcludedNamesAndCodePointOrder) {
    test::TempDir dir;
    const auto fill = [&](const std::string& sub, std::vector<std::string> names) {
        for (const auto& n : names) test::write_file(dir / (sub + "/" + n), "x");
        return dir / sub;
    };
    // Setup.exe is left out, so Product.exe is the only program.
    EXPECT_EQ(find_main_exe(fill("a", {"Product.exe", "Setup.exe"})), dir / "a/Product.exe");
    // Setup, install and uninstall names, and a name ending in Uninst, are all excluded, leaving
    // none.
    EXPECT_EQ(find_main_exe(fill("b", {"setup.exe", "install.exe", "uninstall.exe", "MyAppUninst.exe"})), std::nullopt);
    EXPECT_EQ(find_main_exe(fill("c", {"unins000.exe"})), dir / "c/unins000.exe");
    // In code point order "Z" (0x5A) comes before "a" (0x61), so Zeta.exe wins; ".exe" and
    // GAME.EXE.txt are no candidates.
    EXPECT_EQ(find_main_exe(fill("d", {"alpha.exe", "Zeta.exe", ".exe", "GAME.EXE.txt"})), dir / "d/Zeta.exe");
    test::make_dirs(dir / "e/tool.exe");
    // A folder named tool.exe is still returned.
    EXPECT_EQ(find_main_exe(dir / "e"), dir / "e/tool.exe");
    EXPECT_EQ(find_main_exe(dir / "missing"), std::nullopt);
    // A missing folder, or a file given in place of a folder, finds nothing.
    EXPECT_EQ(find_main_exe(dir / "a/Product.exe"), std::nullopt);
}
