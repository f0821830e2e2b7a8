// Text rules of the product commands: candidate order, stems, path equality, archive names,
// the probe order of find_installed_exe, command-line splitting.

#include <gtest/gtest.h>

#include <algorithm>

#include "commands/product/archive_paths.h"
#include "commands/product/exe_candidates.h"
#include "commands/product/find_exe.h"
#include "commands/product/paths.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "support/fs_temp.h"
#include "support/locale.h"

using namespace korvelin;
using namespace korvelin::commands;

namespace {

// Each name serves as both path and file name. The stable sort keeps input order for candidates
// that compare equal, and one expectation below relies on that.
std::vector<std::string> order(std::vector<std::string> names) {
    std::vector<ExeCandidate> candidates;
    for (const auto& name : names) candidates.push_back(make_exe_candidate(name, name));
    std::stable_sort(candidates.begin(), candidates.end(), compare_exe_candidates);
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.path);
    return out;
}

}  // namespace

// Lowering must not depend on the process locale: a Turkish locale would lower "I" to a dotless i.
// An invalid byte such as 0xFF becomes U+FFFD.
TEST(LowerText, FullMappingWhateverTheProcessLocale) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/KORVELIN/Игры/GAME.EXE", "/home/u/korvelin/игры/game.exe"},
        {"UNINSTALL.EXE", "uninstall.exe"},
        {"\u0130", "i\u0307"},  // one capital, two small letters
        {"ΟΔΟΣ", "οδος"},        // final sigma
        {"ΣΑ", "σα"},
        {"ÀÉÎ Ё ǅ", "àéî ё ǆ"},
        {"ok\xff", "ok\uFFFD"},
    };
    const auto check = [&](const char* where) {
        for (const auto& [text, lower] : cases) EXPECT_EQ(platform::lower_text(text), lower) << where << ": " << text;
    };
    // The first pass runs under the starting locale. If no Turkish locale can be made, the test is
    // skipped after that pass.
    check("C locale");
    test::TurkishLocale turkish;
    if (!turkish.active()) GTEST_SKIP() << "no Turkish locale could be made here";
    check("Turkish locale");
}

TEST(ExeCandidates, RankThenStemByteOrder) {
    // By stem bytes alone, "setup" (s = 0x73) would come before "uninst" (u = 0x75). "uninst"
    // comes first here, so rank decides before the stem does, and "uninstall" ranks after "setup".
    EXPECT_EQ(order({"setup.exe", "uninstall.exe", "uninst.exe", "Editor.exe"}),
              (std::vector<std::string>{"Editor.exe", "uninst.exe", "setup.exe", "uninstall.exe"}));
    EXPECT_EQ(order({"b.exe", "A.exe"}), (std::vector<std::string>{"A.exe", "b.exe"}));
    EXPECT_EQ(order({"Setup.exe", "install_wizard.exe"}), (std::vector<std::string>{"install_wizard.exe", "Setup.exe"}));
    EXPECT_EQ(make_exe_candidate("x", "unins000.exe").rank, 0);
    // A candidate's stem is lowered across all of Unicode, not only ASCII, and loses its ".EXE".
    EXPECT_EQ(make_exe_candidate("x", "МОЙ_SETUP.EXE").stem, "мой_setup");
    // A prefix comes first; equal stems compare equal both ways and keep their order.
    EXPECT_EQ(order({"appx.exe", "app.exe"}), (std::vector<std::string>{"app.exe", "appx.exe"}));
    // Both stems lower to "app", so neither candidate sorts before the other and the input order
    // stays.
    EXPECT_EQ(order({"APP.exe", "app.EXE"}), (std::vector<std::string>{"APP.exe", "app.EXE"}));
    EXPECT_FALSE(compare_exe_candidates(make_exe_candidate("1", "App.exe"), make_exe_candidate("2", "app.exe")));
    // Bytes, not code points of UTF-16: "é" (C3 A9) sorts after "z".
    EXPECT_EQ(order({"é.exe", "z.exe"}), (std::vector<std::string>{"z.exe", "é.exe"}));
}

// The extension test ignores case but needs something before the dot: ".exe" alone fails while
// "..exe" passes with stem ".". stem_of removes only a final ".exe" and keeps the case of the
// rest.
TEST(ExeCandidates, ExtensionAndStem) {
    struct Case {
        const char* name;
        bool exe;
        const char* stem;
    } cases[] = {{"APP.EXE", true, "APP"}, {"app.exe.bak", false, "app.exe"}, {".exe", false, ".exe"},
                 {"..exe", true, "."},    {"tool", false, "tool"},          {"a.b.exe", true, "a.b"}};
    for (const auto& c : cases) {
        EXPECT_EQ(has_exe_extension(c.name), c.exe) << c.name;
        EXPECT_EQ(stem_of(c.name), c.stem) << c.name;
    }
}

// exe_stem matches ".exe" only in lower case and wherever it occurs. In "..exeexe", the one match
// starts at index 1, and removing it leaves ".exe", which is not scanned again.
TEST(ExeStem, RemovesEveryExactOccurrenceOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"Foo.exe", "Foo"}, {"a.exe.exe", "a"}, {"Foo.EXE", "Foo.EXE"}, {"x.exeb", "xb"}, {"..exeexe", ".exe"}, {"", ""}};
    for (const auto& [name, stem] : cases) EXPECT_EQ(exe_stem(name), stem) << name;
}

TEST(FindMainExe, ExcludedNamesAndCodePointOrder) {
    test::TempDir dir;
    // The helper writes each named file into the subfolder and returns the subfolder's path.
    const auto fill = [&](const std::string& sub, std::vector<std::string> names) {
        for (const auto& n : names) test::write_file(dir / (sub + "/" + n), "x");
        return dir / sub;
    };
    EXPECT_EQ(find_main_exe(fill("a", {"Product.exe", "Setup.exe"})), dir / "a/Product.exe");
    // Every name here is excluded, including MyAppUninst.exe, so exclusion goes beyond exact
    // names.
    EXPECT_EQ(find_main_exe(fill("b", {"setup.exe", "install.exe", "uninstall.exe", "MyAppUninst.exe"})), std::nullopt);
    EXPECT_EQ(find_main_exe(fill("c", {"unins000.exe"})), dir / "c/unins000.exe");
    // "Zeta.exe" wins because 'Z' (0x5A) comes before 'a' (0x61) in code point order. ".exe" and
    // "GAME.EXE.txt" are not candidates.
    EXPECT_EQ(find_main_exe(fill("d", {"alpha.exe", "Zeta.exe", ".exe", "GAME.EXE.txt"})), dir / "d/Zeta.exe");
    // An entry named like an exe is returned even when it is a folder.
    test::make_dirs(dir / "e/tool.exe");
    EXPECT_EQ(find_main_exe(dir / "e"), dir / "e/tool.exe");
    EXPECT_EQ(find_main_exe(dir / "missing"), std::nullopt);
    EXPECT_EQ(find_main_exe(dir / "a/Product.exe"), std::nullopt);
}

// Drive letters compare without case, but other components, including server names, compare with
// case. "\" and "/" are equal, and doubled or trailing separators and "." are ignored. ".." is not
// resolved, and absolute, drive-relative and relative paths never match each other.
TEST(PathEquality, ComponentsAndDriveLetter) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"C:\\Games\\X", "c:\\Games\\X\\", true}, {"C:\\Games\\X", "C:/Games//X", true},
        {"C:\\Games\\X", "C:\\games\\x", false},  {"C:\\Games\\.\\X", "C:\\Games\\X", true},
        {"C:\\Games\\..\\X", "C:\\X", false},     {"./a", "a", false},
        {"a/./b", "a/b", true},                   {"/home/u/x/", "/home/u/x", true},
        {"C:\\X", "C:X", false},                  {"/x", "x", false},
        {"\\\\srv\\share\\a", "\\\\srv\\share/a/", true}, {"\\\\srv\\share\\a", "\\\\SRV\\share\\a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_place(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

// A second part that is absolute replaces the first. An empty second part leaves a trailing slash,
// and an empty first part yields the second part unchanged.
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
    // The root has no parent, and a bare name has an empty parent.
    EXPECT_EQ(platform::parent_of("/"), "");
}

TEST(ArchiveRoot, OneTopFolderWithMoreThanOneEntry) {
    using Names = std::vector<std::optional<std::string>>;
    EXPECT_EQ(common_archive_root(Names{"Tool/", "Tool/bin/", "Tool/bin/tool.exe", "Tool/readme.txt"}), "Tool/");
    EXPECT_EQ(common_archive_root(Names{"Tool/", "__MACOSX/Tool/._readme.txt", "Tool/readme.txt"}), "Tool/");
    // The __MACOSX entry gives no folder name but still counts toward the two entries needed.
    EXPECT_EQ(common_archive_root(Names{"__MACOSX/x", "Tool/a"}), "Tool/");  // the ignored entry counts
    EXPECT_EQ(common_archive_root(Names{"a.exe", "b.dll"}), std::nullopt);
    // A single entry is not enough, even if it lies in a folder.
    EXPECT_EQ(common_archive_root(Names{"Tool/tool.exe"}), std::nullopt);
    EXPECT_EQ(common_archive_root(Names{"/abs", "/abs/x"}), std::nullopt);
    // Backslashes do not split names here, so "Tool\a" has no top folder.
    EXPECT_EQ(common_archive_root(Names{"Tool\\a", "Tool\\b"}), std::nullopt);
    // One entry without a name rules out any root.
    EXPECT_EQ(common_archive_root(Names{"Tool/", std::nullopt}), std::nullopt);
    EXPECT_EQ(common_archive_root(Names{"__MACOSX/a", "__MACOSX/b"}), std::nullopt);
    EXPECT_EQ(common_archive_root(Names{}), std::nullopt);
}

TEST(ArchiveEntryPath, HostileNamesAndComponents) {
    const std::optional<std::string> none;
    // These names are suspicious: any that climb out, are absolute, or carry a drive prefix in any
    // component (such as "a/d:x"). Even "ok/..", which stays inside, is suspicious.
    for (const char* name : {"../evil.dll", "..\\evil.dll", "/evil.dll", "\\evil.dll", "C:evil.dll", "c:/evil.dll",
                             "C:\\evil.dll", "\\\\server\\share\\evil.dll", "//server/share/evil.dll",
                             "a/../../evil.dll", "a\\..\\evil.dll", "ok/..", "./C:evil.dll", "a/d:x"}) {
        EXPECT_EQ(entry_path(name, none).kind, EntryPath::Kind::suspicious) << name;
    }
    EXPECT_EQ(entry_path("./docs/a.txt", none).components, (std::vector<std::string>{"docs", "a.txt"}));
    EXPECT_EQ(entry_path("a\\b//c", none).components, (std::vector<std::string>{"a", "b", "c"}));
    // Dots inside a name, as in "..a" or "b..", are not climbing.
    EXPECT_EQ(entry_path("..a/b..", none).kind, EntryPath::Kind::target);
    const std::optional<std::string> root = "Tool/";
    // The root folder entry itself and an empty name produce nothing to extract.
    EXPECT_EQ(entry_path("Tool/", root).kind, EntryPath::Kind::skip);
    EXPECT_EQ(entry_path("", none).kind, EntryPath::Kind::skip);
    // The root prefix is stripped from the components.
    EXPECT_EQ(entry_path("Tool/bin/x", root).components, (std::vector<std::string>{"bin", "x"}));
    // Climbing is checked after the root is stripped, so it is still caught.
    EXPECT_EQ(entry_path("Tool/../x", root).kind, EntryPath::Kind::suspicious);
    EXPECT_TRUE(is_folder_entry("a/"));
    EXPECT_TRUE(is_folder_entry("a\\"));
    EXPECT_FALSE(is_folder_entry("a"));
}

TEST(FindInstalledExe, ProbeOrderOverGivenRoots) {
    std::vector<std::string> probes;
    // The probe always answers no, so every candidate path is recorded.
    const auto record = [&](const std::string& path) {
        probes.push_back(path);
        return false;
    };
    const std::vector<std::string> roots{"/r1", "/r2/"};
    // For each root in turn, three places are tried: the root, root/<name> and
    // root/Programs/<name>. Each place tries the lowered name, then the lowered name plus ".exe".
    // The folder keeps the given case, and a trailing "/" on a root is not doubled.
    EXPECT_EQ(find_installed_exe_in(roots, "Foo.EXE", record), "");
    EXPECT_EQ(probes, (std::vector<std::string>{
                          "/r1/foo.exe", "/r1/foo.exe.exe", "/r1/Foo.EXE/foo.exe", "/r1/Foo.EXE/foo.exe.exe",
                          "/r1/Programs/Foo.EXE/foo.exe", "/r1/Programs/Foo.EXE/foo.exe.exe", "/r2/foo.exe",
                          "/r2/foo.exe.exe", "/r2/Foo.EXE/foo.exe", "/r2/Foo.EXE/foo.exe.exe",
                          "/r2/Programs/Foo.EXE/foo.exe", "/r2/Programs/Foo.EXE/foo.exe.exe"}));

    probes.clear();
    // A name without ".exe" gives one file name per place, so 7 roots × 3 places = 21 probes. The
    // repeated "/e" is probed twice.
    find_installed_exe_in({"/a", "/b", "/c", "/d", "/e", "/e", "/"}, "Tool", record);
    EXPECT_EQ(probes.size(), 21u);  // one name per folder: at most 42 with two
    EXPECT_EQ(probes.back(), "/Programs/Tool/tool.exe");

    // The first hit wins, answered in the case it was probed in.
    const auto hit = [](const std::string& path) { return path == "/Tool/tool.exe"; };
    // The first root misses; under "/" the folder keeps its case "TOOL" while the file name is
    // lowered.
    EXPECT_EQ(find_installed_exe_in({"/KORVELIN", "/"}, "TOOL", [](const std::string& p) { return p == "/TOOL/tool.exe"; }),
              "/TOOL/tool.exe");
    EXPECT_EQ(find_installed_exe_in({"/"}, "Tool", hit), "/Tool/tool.exe");
    // A full path without ".exe" probes itself first, lower-cased.
    probes.clear();
    find_installed_exe_in({"/r"}, "/Opt/Tools/foo", record);
    EXPECT_EQ(probes.front(), "/opt/tools/foo.exe");
    // An empty name gives an empty answer whatever the probe would say.
    EXPECT_EQ(find_installed_exe_in({"/r"}, "", [](const std::string&) { return true; }), "");
}

TEST(CommandLine, SplitsLikeAWindowsProgram) {
    using V = std::vector<std::string>;
    // Only blanks and quotes split, so the unquoted space divides "My Folder".
    EXPECT_EQ(platform::split_command_line("/S /D=C:\\KORVELIN\\My Folder"), (V{"/S", "/D=C:\\KORVELIN\\My", "Folder"}));
    EXPECT_EQ(platform::split_command_line(""), V{});
    EXPECT_EQ(platform::split_command_line("  a\t b  "), (V{"a", "b"}));
    EXPECT_EQ(platform::split_command_line("\"a b\" c"), (V{"a b", "c"}));
    // Two backslashes before a quote become one, and the quote still opens a quoted part: a\\"b c"
    // gives a\b c.
    EXPECT_EQ(platform::split_command_line("a\\\\\"b c\""), (V{"a\\b c"}));
    EXPECT_EQ(platform::split_command_line("a\\\"b"), (V{"a\"b"}));
    // Backslashes that no quote follows stay as written.
    EXPECT_EQ(platform::split_command_line("a\\b\\\\"), (V{"a\\b\\\\"}));
    EXPECT_EQ(platform::split_command_line("\"\""), (V{""}));
    // Inside quotes, a doubled quote gives one literal quote.
    EXPECT_EQ(platform::split_command_line("\"a\"\"b\""), (V{"a\"b"}));
}
