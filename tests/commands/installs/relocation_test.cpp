// relocate_dir and move_exe_to_dir on real folders.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands/installs/relocation.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/fs_temp.h"
#include "support/product_folders.h"

using namespace korvelin;
using korvelin::test::Products;
using korvelin::test::TempDir;
using korvelin::test::tree_of;

TEST_F(Products, RelocateDir) {
    auto r = commands::relocate_dir(ctx, dir / "x", dir / "x");
    EXPECT_EQ(r.message, "Папка не найдена: " + dir / "x");
    test::write_file(dir / "Games/X/a", "a");
    r = commands::relocate_dir(ctx, dir / "Games/X", dir / "Games//X/");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Перенос не требуется");
    test::make_dirs(dir / "taken");
    EXPECT_EQ(commands::relocate_dir(ctx, dir / "Games/X", dir / "taken").message,
              "Целевая папка уже существует: " + dir / "taken");
    r = commands::relocate_dir(ctx, dir / "Games/X", dir / "New/Deep/Place");
    EXPECT_EQ(r.message, "Перенесено: " + dir / "Games/X" + " → " + dir / "New/Deep/Place");
    EXPECT_EQ(test::read_file(dir / "New/Deep/Place/a"), "a");
    test::write_file(dir / "file.txt", "f");
    EXPECT_TRUE(commands::relocate_dir(ctx, dir / "file.txt", dir / "moved.txt").success);
    test::write_file(dir / "blocker", "x");
    r = commands::relocate_dir(ctx, dir / "moved.txt", dir / "blocker/sub/x");
    EXPECT_EQ(r.message.rfind("Ошибка создания папки: ", 0), 0u) << r.message;
}

// A folder cannot go inside itself, by whatever name: the move fails before it makes anything.
TEST_F(Products, RelocateDirIntoItselfLeavesNothingMade) {
    test::write_file(dir / "Games/X/a", "a");
    ASSERT_EQ(::symlink((dir / "Games").c_str(), (dir / "G").c_str()), 0);
    const auto before = tree_of(dir.path());
    for (const std::string& to : {dir / "Games/X/sub/deeper", dir / "G/X/sub", dir / "Games/X/./y"}) {
        const auto r = commands::relocate_dir(ctx, dir / "Games/X", to);
        EXPECT_EQ(r.message, "Не удалось перенести " + dir / "Games/X" + " → " + to +
                                 ": папку нельзя перенести внутрь неё самой; ничего не изменено");
        EXPECT_EQ(tree_of(dir.path()), before) << to;
    }
    // A neighbour whose name begins the same is no folder inside.
    EXPECT_TRUE(commands::relocate_dir(ctx, dir / "Games/X", dir / "Games/XY/X").success);
}

TEST_F(Products, RelocateDirToAnotherFileSystemNeverCopies) {
    // /dev/shm is a memory file system on Linux.
    if (::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm to move to";
    test::write_file(dir / "New/Deep/a", "a");
    const std::string across = "/dev/shm/korvelin-relocate-" + std::to_string(::getpid());
    const auto r = commands::relocate_dir(ctx, dir / "New", across);
    if (r.success) {
        std::error_code ignored;
        std::filesystem::remove_all(across, ignored);
        GTEST_SKIP() << "/dev/shm is on the same file system as " << dir.path() << " here";
    }
    EXPECT_EQ(r.message.rfind("Не удалось перенести " + dir / "New" + " → " + across + ": ", 0), 0u) << r.message;
    EXPECT_NE(r.message.find("(os error 18)"), std::string::npos) << r.message;
    EXPECT_TRUE(test::path_exists(dir / "New/Deep/a"));
    EXPECT_FALSE(test::path_exists(across));
}

TEST_F(Products, MoveExeToDirTakesTheUninstallerAlong) {
    // Programs lie where find_installed_exe looks: "Apps" is a root of the search here.
    ctx = test::context_with(
        {{"HOME", dir.path()}, {"XDG_STATE_HOME", dir / "state"}, {"XDG_DATA_HOME", dir / "Apps"}});
    test::write_file(dir / "Apps/X/app.exe", "app");
    test::write_file(dir / "Apps/X/uninstall.exe", "un");
    auto r = commands::move_exe_to_dir(ctx, dir / "Apps/X/app.exe", dir / "KORVELIN/x");
    EXPECT_EQ(r.message, "Перенесено: " + dir / "Apps/X/app.exe" + " → " + dir / "KORVELIN/x/app.exe");
    EXPECT_EQ(test::read_file(dir / "KORVELIN/x/uninstall.exe"), "un");

    // Already in place: the uninstaller stays; a failing uninstaller move changes nothing.
    r = commands::move_exe_to_dir(ctx, dir / "KORVELIN/x/app.exe", dir / "KORVELIN/x/");
    EXPECT_EQ(r.message, "Перенесено: " + dir / "KORVELIN/x/app.exe" + " → " + dir / "KORVELIN/x/app.exe");
    EXPECT_TRUE(test::path_exists(dir / "KORVELIN/x/uninstall.exe"));
    test::write_file(dir / "Apps/Y/app.exe", "y");
    test::write_file(dir / "Apps/Y/uninstall.exe", "uy");
    test::make_dirs(dir / "T/uninstall.exe/busy");
    test::write_file(dir / "T/uninstall.exe/busy/f", "x");
    EXPECT_TRUE(commands::move_exe_to_dir(ctx, dir / "Apps/Y/app.exe", dir / "T").success);
    EXPECT_TRUE(test::path_exists(dir / "Apps/Y/uninstall.exe"));

    r = commands::move_exe_to_dir(ctx, dir / "none.exe", dir / "never");
    EXPECT_EQ(r.message, "Файл не найден: " + dir / "none.exe");
    EXPECT_FALSE(test::path_exists(dir / "never"));
    test::write_file(dir / "Apps/Z/app.exe", "z");
    test::make_dirs(dir / "W/app.exe/full");
    r = commands::move_exe_to_dir(ctx, dir / "Apps/Z/app.exe", dir / "W");
    EXPECT_EQ(r.message.rfind("Не удалось перенести exe: ", 0), 0u) << r.message;
}

TEST_F(Products, MoveExeToDirNeverReplacesAFolder) {
    // An empty folder of the program's name in `targetDir` is not replaced: the Windows move
    // refuses it, and so does this one.
    test::write_file(dir / "KORVELIN/X/app.exe", "app");
    test::make_dirs(dir / "KORVELIN/x/app.exe");
    const auto r = commands::move_exe_to_dir(ctx, dir / "KORVELIN/X/app.exe", dir / "KORVELIN/x");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message.rfind("Не удалось перенести exe: ", 0), 0u) << r.message;
    EXPECT_TRUE(test::path_exists(dir / "KORVELIN/X/app.exe"));
    const auto left = platform::list_dir(dir / "KORVELIN/x/app.exe");
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty());
}

// Only a program that find_installed_exe could have answered moves: a regular file with a
// lower-cased ".exe" name in a root of its search, in a folder of one, or in one of its
// "Programs". Nothing else of the user's is brought into a product folder, from where the next
// uninstall would remove it.
TEST_F(Products, MoveExeToDirMovesOnlyAFindableProgram) {
    test::write_file(dir / ".bashrc", "the user's own");
    test::write_file(dir / "bin/tool.exe", "a program of the user's");
    test::write_file(dir / "KORVELIN/a/b/tool.exe", "too deep");
    test::write_file(dir / "KORVELIN/Tool.exe", "not a probed name");
    test::write_file(dir / "KORVELIN/notes.txt", "not a program");
    test::make_dirs(dir / "KORVELIN/folder.exe/inside");
    ASSERT_EQ(::symlink((dir / ".bashrc").c_str(), (dir / "KORVELIN/link.exe").c_str()), 0);
    for (const char* source : {".bashrc", "bin/tool.exe", "KORVELIN/a/b/tool.exe", "KORVELIN/Tool.exe",
                               "KORVELIN/notes.txt", "KORVELIN/folder.exe", "KORVELIN/link.exe"}) {
        const auto before = tree_of(dir.path());
        const auto r = commands::move_exe_to_dir(ctx, dir / source, dir / "KORVELIN/p");
        EXPECT_FALSE(r.success) << source;
        EXPECT_EQ(r.message, "Перенос отменён: " + dir / source +
                                 " — это не файл программы, найденной в папках установленных программ; "
                                 "ничего не перенесено")
            << source;
        EXPECT_EQ(tree_of(dir.path()), before) << source;
    }
    EXPECT_EQ(test::read_file(dir / ".bashrc"), "the user's own");

    for (const char* source : {"KORVELIN/tool.exe", "KORVELIN/Tool/tool.exe", ".local/share/Programs/Tool/tool.exe"}) {
        test::write_file(dir / source, "found");
        const auto r = commands::move_exe_to_dir(ctx, dir / source, dir / "KORVELIN/p");
        EXPECT_TRUE(r.success) << source << ": " << r.message;
        EXPECT_EQ(test::read_file(dir / "KORVELIN/p/tool.exe"), "found") << source;
        EXPECT_FALSE(test::path_exists(dir / source)) << source;
    }
}

// relocate_dir and move_exe_to_dir move nothing that uninstall_product would refuse to remove.
TEST_F(Products, MovesOfTheHomeTheInstallRootOrARootAreRefused) {
    const std::string home = dir / "top/home";
    ctx = test::context_with({{"HOME", home}, {"XDG_STATE_HOME", dir / "state"}});
    test::write_file(home + "/Documents/letter.txt", "keep");
    test::write_file(home + "/KORVELIN/x/x.exe", "x");
    ASSERT_EQ(::symlink(home.c_str(), (dir / "link-to-home").c_str()), 0);
    const std::string sources[] = {home, home + "/", home + "/KORVELIN", dir / "top", dir / "link-to-home", "/"};
    for (const auto& from : sources) {
        const auto before = tree_of(dir.path());
        auto r = commands::relocate_dir(ctx, from, dir / "moved");
        EXPECT_FALSE(r.success) << from;
        EXPECT_EQ(r.message.rfind("Перенос отменён: папка " + from + " — ", 0), 0u) << r.message;
        EXPECT_NE(r.message.find("ничего не перенесено"), std::string::npos) << r.message;
        r = commands::move_exe_to_dir(ctx, from, dir / "T");
        EXPECT_FALSE(r.success) << from;
        EXPECT_EQ(r.message.rfind("Перенос отменён: папка " + from + " — ", 0), 0u) << r.message;
        EXPECT_EQ(tree_of(dir.path()), before) << from;
    }
    EXPECT_EQ(test::read_file(home + "/Documents/letter.txt"), "keep");
    // What lies inside them still moves.
    EXPECT_TRUE(commands::relocate_dir(ctx, home + "/KORVELIN/x", home + "/KORVELIN/y").success);
    EXPECT_TRUE(commands::move_exe_to_dir(ctx, home + "/KORVELIN/y/x.exe", home + "/KORVELIN/z").success);
}

// A folder on the way swapped for a link between the judgement and the rename leads the move
// nowhere: not with a link of another user's, not with any link inside the products' root, and a
// link of the user's own that leads to the home is judged as what it opened.
TEST(MoveRefusal, ALinkSwappedInAfterTheJudgementIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's link can only be made as root";
    enum class Answer { not_moved, not_moved_exe, no_folder, refused };
    struct Case {
        bool exe;             // move_exe_to_dir, else relocate_dir
        const char* source;   // below the case's folder, as the home is "top/home/u"
        const char* swapped;  // the folder the link takes the place of
        const char* target;   // what the link leads to
        bool theirs;          // the link is another user's
        const char* to;
        Answer answer;
    };
    const Case cases[] = {
        {false, "top/home/u/KORVELIN/x/u", "top/home/u/KORVELIN/x", "top/home", false, "moved", Answer::not_moved},
        {false, "shared/x/u", "shared/x", "top/home", true, "moved", Answer::not_moved},
        {false, "shared/x/u", "shared/x", "top/home", false, "moved", Answer::refused},
        {true, "top/home/u/KORVELIN/x/app.exe", "top/home/u/KORVELIN/x", "top/home/u/bin", false, "T",
         Answer::not_moved_exe},
        {true, "shared/x/app.exe", "shared/x", "top/home/u/bin", true, "T", Answer::not_moved_exe},
        {true, "shared/y/app.exe", "top/home/u/KORVELIN/t", "top/home/u/bin", false, "top/home/u/KORVELIN/t",
         Answer::no_folder},
        {true, "shared/y/app.exe", "shared/t", "top/home/u/bin", true, "shared/t/sub", Answer::no_folder},
    };
    const std::string loop = "Too many levels of symbolic links (os error 40)";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TempDir dir;
        const auto at = [&](const char* relative) { return dir / relative; };
        const std::string home = at("top/home/u");
        // "shared" is a root of find_installed_exe's search, where programs may be moved from.
        auto ctx = test::context_with(
            {{"HOME", home}, {"XDG_STATE_HOME", at("state")}, {"XDG_DATA_HOME", at("shared")}});
        test::write_file(home + "/Documents/letter.txt", "keep");
        test::write_file(home + "/bin/app.exe", "victim");
        test::write_file(home + "/bin/uninstall.exe", "victim's uninstaller");
        test::write_file(c.exe ? at(c.source) : at(c.source) + "/f", "moved");
        if (c.exe) test::write_file(std::string(platform::parent_of(at(c.source))) + "/uninstall.exe", "un");
        ctx.before_move = [&] {
            if (test::path_exists(at(c.swapped)))
                ASSERT_EQ(std::rename(at(c.swapped).c_str(), (at(c.swapped) + "-old").c_str()), 0);
            test::make_dirs(std::string(platform::parent_of(at(c.swapped))));
            ASSERT_EQ(::symlink(at(c.target).c_str(), at(c.swapped).c_str()), 0);
            if (c.theirs) ASSERT_EQ(::lchown(at(c.swapped).c_str(), 65534, 65534), 0);
        };
        const auto r = c.exe ? commands::move_exe_to_dir(ctx, at(c.source), at(c.to))
                             : commands::relocate_dir(ctx, at(c.source), at(c.to));
        EXPECT_FALSE(r.success) << i;
        switch (c.answer) {
            case Answer::not_moved:
                EXPECT_EQ(r.message, "Не удалось перенести " + at(c.source) + " → " + at(c.to) + ": " + loop) << i;
                break;
            case Answer::not_moved_exe: EXPECT_EQ(r.message, "Не удалось перенести exe: " + loop) << i; break;
            case Answer::no_folder: EXPECT_EQ(r.message, "Ошибка создания папки: " + loop) << i; break;
            case Answer::refused:
                EXPECT_EQ(r.message.rfind("Перенос отменён: папка " + at(c.source) + " — ", 0), 0u) << i << r.message;
                break;
        }
        EXPECT_EQ(test::read_file(home + "/Documents/letter.txt"), "keep") << i;
        EXPECT_EQ(test::read_file(home + "/bin/app.exe"), "victim") << i;
        EXPECT_EQ(test::read_file(home + "/bin/uninstall.exe"), "victim's uninstaller") << i;
        EXPECT_FALSE(test::path_exists(at("moved"))) << i;
    }
}
