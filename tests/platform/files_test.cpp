// The file-system layer: existence, listing, folders, rename, deletion, tree removal.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "support/child_process.h"
#include "support/fs_temp.h"

using namespace korvelin;
using korvelin::test::TempDir;

TEST(Files, ExistsFollowsLinks) {
    TempDir dir;
    test::write_file(dir / "f", "x");
    ASSERT_EQ(::symlink((dir / "f").c_str(), (dir / "good").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    EXPECT_TRUE(platform::exists(dir / "f"));
    EXPECT_TRUE(platform::exists(dir.path()));
    EXPECT_TRUE(platform::exists(dir / "good"));
    EXPECT_FALSE(platform::exists(dir / "dangling"));
    EXPECT_FALSE(platform::exists(""));
}

TEST(Files, ListingKindsWithoutFollowing) {
    TempDir dir;
    test::write_file(dir / "a.txt", "12345");
    test::make_dirs(dir / "sub");
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "loop").c_str()), 0);
    auto entries = platform::list_dir(dir.path(), true);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    for (const auto& e : *entries) {
        using Kind = platform::DirEntry::Kind;
        const Kind expected = e.name == "a.txt" ? Kind::file : e.name == "sub" ? Kind::folder : Kind::link;
        EXPECT_EQ(e.kind, expected) << e.name;
        if (e.name == "a.txt") {
            EXPECT_EQ(e.size, 5u);
        }
    }
    EXPECT_FALSE(platform::list_dir(dir / "a.txt"));
    EXPECT_FALSE(platform::list_dir(dir / "missing"));
}

TEST(Files, CreateDirsIsIdempotentAndReportsAFileInTheWay) {
    TempDir dir;
    EXPECT_TRUE(platform::create_dirs(dir / "a/b/c").ok());
    EXPECT_TRUE(platform::create_dirs(dir / "a/b/c/").ok());
    test::write_file(dir / "file", "x");
    const auto blocked = platform::create_dirs(dir / "file/sub");
    ASSERT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error().find("(os error 20)"), std::string::npos) << blocked.error();
}

TEST(Files, RenameReplacesAndNeverCopies) {
    TempDir dir;
    test::write_file(dir / "new", "new");
    test::write_file(dir / "old", "old");
    ASSERT_TRUE(platform::rename_replacing(dir / "new", dir / "old").ok());
    EXPECT_EQ(test::read_file(dir / "old"), "new");
    EXPECT_FALSE(test::path_exists(dir / "new"));
    // Another file system: /dev/shm is a memory file system on Linux.
    if (::access("/dev/shm", W_OK) == 0) {
        const std::string across = "/dev/shm/korvelin-rename-" + std::to_string(::getpid());
        const auto moved = platform::rename_replacing(dir / "old", across);
        if (moved.ok()) {
            ::unlink(across.c_str());
            GTEST_SKIP() << "/dev/shm is on the same file system here";
        }
        EXPECT_NE(moved.error().find("(os error 18)"), std::string::npos) << moved.error();
        EXPECT_TRUE(test::path_exists(dir / "old"));
    }
}

TEST(Files, RenameNeverPutsAFolderInThePlaceOfAnother) {
    TempDir dir;
    test::write_file(dir / "from/inside", "in");
    test::make_dirs(dir / "empty");
    const auto refused = platform::rename_replacing(dir / "from", dir / "empty");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("(os error 17)"), std::string::npos) << refused.error();
    EXPECT_EQ(test::read_file(dir / "from/inside"), "in");
    EXPECT_TRUE(platform::list_dir(dir / "empty")->empty());
    // A folder still moves to a free name, and onto its own name.
    EXPECT_TRUE(platform::rename_replacing(dir / "from", dir / "to").ok());
    EXPECT_TRUE(platform::rename_replacing(dir / "to", dir / "to/").ok());
    EXPECT_EQ(test::read_file(dir / "to/inside"), "in");
}

TEST(Files, HeldPathsAndRootsAreJudgedOnResolvedPaths) {
    TempDir dir;
    test::make_dirs(dir / "top/home/u");
    ASSERT_EQ(::symlink((dir / "top").c_str(), (dir / "link").c_str()), 0);
    const std::string home = dir / "top/home/u";
    struct Case {
        std::string folder;
        std::string path;
        bool held;
    } cases[] = {
        {home, home, true},
        {dir / "top/home/", home, true},
        {dir / "top", home + "/", true},
        {dir / "link", home, true},
        {dir / "top/home/u/..", home, true},
        {dir / "top/home", dir / "link/home/u/missing/deeper", true},
        {dir / "top/home/missing", dir / "top/home/missing/x", true},
        {dir / "top/home/u2", home, false},
        {dir / "top/hom", home, false},
        {home, dir / "top/home", false},
        {dir / "top/home/u/missing", home, false},
        {"/", home, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::holds_path(c.folder, c.path), c.held) << c.folder << " / " << c.path;

    ASSERT_EQ(::symlink("/", (dir / "root").c_str()), 0);
    for (const std::string& root : {std::string("/"), std::string("//"), dir / "root", std::string("/proc")})
        EXPECT_TRUE(platform::is_filesystem_root(root)) << root;
    for (const std::string& other : {dir.path(), home, dir / "missing", std::string("")})
        EXPECT_FALSE(platform::is_filesystem_root(other)) << other;
}

TEST(Files, DeleteFileTakesReadOnlyFilesButNotFolders) {
    TempDir dir;
    test::write_file(dir / "ro.desktop", "x", 0444);
    EXPECT_TRUE(platform::delete_file(dir / "ro.desktop").ok());
    EXPECT_FALSE(test::path_exists(dir / "ro.desktop"));
    test::make_dirs(dir / "folder.desktop");
    const auto refused = platform::delete_file(dir / "folder.desktop");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("(os error 21)"), std::string::npos);
    EXPECT_FALSE(platform::delete_file(dir / "missing").ok());
}

TEST(Files, RemoveTreeRemovesLinksAsLinks) {
    TempDir dir;
    test::write_file(dir / "keep/precious.txt", "keep me");
    test::write_file(dir / "product/bin/app", "x", 0555);
    test::make_dirs(dir / "product/locked");
    test::write_file(dir / "product/locked/f", "x");
    ::chmod((dir / "product/locked").c_str(), 0500);
    ASSERT_EQ(::symlink((dir / "keep").c_str(), (dir / "product/link-to-dir").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "keep/precious.txt").c_str(), (dir / "product/link-to-file").c_str()), 0);
    ASSERT_TRUE(platform::remove_tree(dir / "product", "").ok());
    EXPECT_FALSE(test::path_exists(dir / "product"));
    EXPECT_EQ(test::read_file(dir / "keep/precious.txt"), "keep me");

    ASSERT_EQ(::symlink((dir / "keep").c_str(), (dir / "top-link").c_str()), 0);
    ASSERT_TRUE(platform::remove_tree(dir / "top-link", "").ok());
    EXPECT_TRUE(test::path_exists(dir / "keep/precious.txt"));
}

// A folder about to change is reached one component at a time: a link of this user's or root's is
// followed on the way to the trusted base (the products' root), by the same rule for the links in
// its target; at and below the base none is, nor anywhere a link of anybody else (the tests make
// those another user's when they run as root).
TEST(Files, FoldersForAChangeFollowOnlyOwnLinksAboveTheBase) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's link can only be made as root";
    TempDir dir;
    test::write_file(dir / "real/base/p/a", "a");
    const auto link = [&](const std::string& target, const std::string& name, bool theirs) {
        ASSERT_EQ(::symlink((dir / target).c_str(), (dir / name).c_str()), 0);
        if (theirs) ASSERT_EQ(::lchown((dir / name).c_str(), 65534, 65534), 0);
    };
    link("real", "up", false);
    link("real", "up-theirs", true);
    link("real/base", "base-link", false);
    link("real/base/p", "real/base/in", false);
    link("up-theirs", "via-theirs", false);
    const std::string loop = "Too many levels of symbolic links (os error 40)";
    struct Case {
        const char* path;
        const char* base;
        bool opens;
    };
    const Case cases[] = {
        {"up/base/p", "up/base", true},  // above the base
        {"up-theirs/base/p", "up-theirs/base", false},
        {"via-theirs/base/p", "via-theirs/base", false},  // another's link inside an own link's target
        {"base-link/p", "base-link", true},               // the base itself
        {"real/base/in", "real/base", false},             // below the base
        {"up/base/in", "real/base", false},               // the base reached by another name
        {"up/base/p", "", false},                         // no base: no link at all
        {"real/base/p", "", true},
    };
    for (const auto& c : cases) {
        const std::string base = *c.base ? dir / c.base : "";
        const auto opened = platform::OpenFolder::open(dir / c.path, base);
        EXPECT_EQ(opened.ok(), c.opens) << c.path << " under " << c.base << ": " << (opened ? "" : opened.error());
        if (!opened && !c.opens) EXPECT_EQ(opened.error(), loop) << c.path;
    }
    // Missing folders are made on the way, never through a refused link.
    EXPECT_TRUE(platform::OpenFolder::make(dir / "up/base/new/deeper", dir / "up/base").ok());
    EXPECT_TRUE(test::path_exists(dir / "real/base/new/deeper"));
    EXPECT_EQ(platform::OpenFolder::make(dir / "real/base/in/new", dir / "real/base").error(), loop);
    EXPECT_FALSE(test::path_exists(dir / "real/base/p/new"));

    // Removal reaches the folder above the same way; what a refused link points to stays.
    const auto refused = platform::remove_tree(dir / "up-theirs/base/p", dir / "up-theirs/base");
    EXPECT_EQ(refused.error(), loop);
    EXPECT_EQ(test::read_file(dir / "real/base/p/a"), "a");
    const auto removed = platform::remove_tree(dir / "up/base/p", dir / "up/base");
    EXPECT_TRUE(removed.ok()) << removed.error();
    EXPECT_FALSE(test::path_exists(dir / "real/base/p"));
    EXPECT_TRUE(test::path_exists(dir / "real/base"));
}

// What was opened and judged is what is removed: names changed after the opening lead nowhere.
TEST(Files, RemoveTreeRemovesWhatItOpenedAndJudged) {
    TempDir dir;
    test::write_file(dir / "real/p/sub/b", "b");
    test::write_file(dir / "keep/p/precious.txt", "keep me");
    bool judged = false;
    const auto removed = platform::remove_tree(dir / "real/p", "", [&](const platform::OpenFolder& folder) {
        judged = true;
        EXPECT_FALSE(folder.holds(dir / "keep"));
        EXPECT_TRUE(folder.holds(dir / "real/p/sub/b"));
        // The path now leads to keep/p, and the opened folder's sub-folder is a link to keep.
        EXPECT_EQ(std::rename((dir / "real").c_str(), (dir / "moved").c_str()), 0);
        EXPECT_EQ(::symlink((dir / "keep").c_str(), (dir / "real").c_str()), 0);
        EXPECT_EQ(std::rename((dir / "moved/p/sub").c_str(), (dir / "moved/p/sub-old").c_str()), 0);
        EXPECT_EQ(::symlink((dir / "keep/p").c_str(), (dir / "moved/p/sub").c_str()), 0);
        return true;
    });
    EXPECT_TRUE(judged);
    EXPECT_TRUE(removed.ok()) << removed.error();
    EXPECT_FALSE(test::path_exists(dir / "moved/p"));
    EXPECT_EQ(test::read_file(dir / "keep/p/precious.txt"), "keep me");

    test::write_file(dir / "q/a", "a");
    EXPECT_FALSE(platform::remove_tree(dir / "q", "", [](const platform::OpenFolder&) { return false; }).ok());
    EXPECT_EQ(test::read_file(dir / "q/a"), "a");
}

TEST(Files, RemoveTreeStopsAtTheFirstEntryItCannotRemove) {
    TempDir dir;
    for (const char* name : {"a", "b", "c", "d", "e"}) test::write_file(dir / (std::string("p/") + name), "x");
    if (!test::set_immutable(dir / "p/c")) GTEST_SKIP() << "cannot make a file undeletable here";
    const auto order = platform::list_dir(dir / "p");
    const auto result = platform::remove_tree(dir / "p", "");
    test::clear_immutable(dir / "p/c");
    ASSERT_FALSE(result.ok());
    // Named where it was met; an attribute is nothing a running program does.
    EXPECT_EQ(result.error(), dir / "p/c: Operation not permitted (os error 1)");
    EXPECT_FALSE(result.may_be_in_use());
    bool before = true;
    for (const auto& entry : *order) {
        if (entry.name == "c") {
            before = false;
            EXPECT_TRUE(test::path_exists(dir / "p/c"));
            continue;
        }
        EXPECT_EQ(test::path_exists(dir / ("p/" + entry.name)), !before) << entry.name;
    }
}

// A program that keeps writing into a folder of the product can be why the removal stopped.
TEST(Files, RemoveTreeTellsWhenARunningProgramCanBeWhyItStopped) {
    TempDir dir;
    test::write_file(dir / "p/logs/old.log", "x");
    platform::RemovalSteps steps;
    steps.before_leaving = [&](const std::string& name) {
        if (name == "logs") test::write_file(dir / "p/logs/new.log", "x");
    };
    const auto removed = platform::remove_tree(dir / "p", "", {}, steps);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error(), dir / "p/logs: Directory not empty (os error 39)");
    EXPECT_TRUE(removed.may_be_in_use());
    EXPECT_TRUE(test::path_exists(dir / "p/logs/new.log"));
}

namespace {

constexpr uid_t kRemover = 65534;  // the user who removes, when the tests run as root
constexpr uid_t kOther = 65533;    // another local user

void own(const std::string& path, uid_t user) { ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path; }

unsigned mode_of(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// remove_tree as the user kRemover, in a child process: its answer, or "ok".
std::string remove_as_remover(const std::string& path, const platform::RemovalSteps& steps = {}) {
    return test::in_child_process([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kRemover) != 0 || ::setuid(kRemover) != 0)
            return std::string("<cannot become the remover>");
        const auto removed = platform::remove_tree(path, "", {}, steps);
        return removed.ok() ? std::string("ok") : removed.error();
    });
}

}  // namespace

// A folder that cannot be listed is made listable only when it is the remover's own, only the
// folder that was judged and never with a set-id bit: another user who may write a folder inside
// the product and puts a link in the place of their folder there changes nothing outside.
TEST(Files, RemoveTreeChangesTheModeOnlyOfTheRemoversOwnFolders) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to remove as one user what another made";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string home = dir / "home";
    test::write_file(home + "/.bashrc", "rc", 0644);
    test::write_file(home + "/bin/tool", "tool", 0755);
    const std::string product = home + "/KORVELIN/p";
    test::write_file(product + "/locked/inner/f", "x");
    test::write_file(product + "/write-only/f", "x");
    test::make_dirs(product + "/shared/rc");
    test::make_dirs(product + "/shared/tool");
    test::make_dirs(product + "/shared/bin");
    for (const auto& path : {home, home + "/.bashrc", home + "/bin", home + "/bin/tool", home + "/KORVELIN", product,
                             product + "/locked", product + "/locked/inner", product + "/locked/inner/f",
                             product + "/write-only", product + "/write-only/f", product + "/shared"})
        own(path, kRemover);
    ASSERT_EQ(::chmod((product + "/shared").c_str(), 0777), 0);
    for (const char* name : {"rc", "tool", "bin"}) {
        own(product + "/shared/" + name, kOther);
        ASSERT_EQ(::chmod((product + "/shared/" + name).c_str(), 06073), 0);
    }
    ASSERT_EQ(::chmod((product + "/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((product + "/locked/inner").c_str(), 0), 0);
    ASSERT_EQ(::chmod((product + "/write-only").c_str(), 0300), 0);

    // The other user's folders turn into links to the remover's files, and to a folder of the
    // remover's own with files in it, once the remover finds that it cannot list them.
    platform::RemovalSteps steps;
    steps.before_unlocking = [&](const std::string& name) {
        const std::string at = product + "/shared/" + name;
        const std::string target = name == "rc"    ? home + "/.bashrc"
                                   : name == "bin" ? home + "/bin"
                                                   : home + "/bin/tool";
        if (::rmdir(at.c_str()) == 0) ::symlink(target.c_str(), at.c_str());
    };
    const unsigned bin_mode = mode_of(home + "/bin");
    EXPECT_EQ(remove_as_remover(product, steps), "ok");
    EXPECT_FALSE(test::path_exists(product));
    EXPECT_EQ(mode_of(home + "/.bashrc"), 0644u);
    EXPECT_EQ(mode_of(home + "/bin/tool"), 0755u);
    EXPECT_EQ(mode_of(home + "/bin"), bin_mode);
    EXPECT_EQ(test::read_file(home + "/.bashrc"), "rc");
    EXPECT_EQ(test::read_file(home + "/bin/tool"), "tool");

    // Another user's folder that stays one is not the remover's to open: left as it was.
    test::make_dirs(product + "/theirs/f");
    own(product, kRemover);
    own(product + "/theirs", kOther);
    ASSERT_EQ(::chmod((product + "/theirs").c_str(), 06070), 0);
    EXPECT_EQ(remove_as_remover(product), product + "/theirs: Permission denied (os error 13)");
    EXPECT_EQ(mode_of(product + "/theirs"), 06070u);
    EXPECT_TRUE(test::path_exists(product + "/theirs/f"));
}

// A product folder that its owner locked goes like one inside it does, but only once it was
// judged: a refused one keeps its mode.
TEST(Files, RemoveTreeUnlocksTheRemoversOwnTopFolderOnlyOnceJudged) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to remove as another user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const unsigned mode : {0000u, 0300u, 0100u, 0600u}) {
        const std::string product = dir / ("root/p" + std::to_string(mode));
        test::write_file(product + "/sub/f", "x");
        for (const auto& path : {dir / "root", product, product + "/sub", product + "/sub/f"}) own(path, kRemover);
        ASSERT_EQ(::chmod(product.c_str(), mode), 0);
        const std::string refused = test::in_child_process([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kRemover) != 0 || ::setuid(kRemover) != 0)
                return std::string("<cannot become the remover>");
            const auto removed = platform::remove_tree(product, "", [](const platform::OpenFolder&) { return false; });
            return removed.ok() ? std::string("ok") : removed.error();
        });
        EXPECT_EQ(refused, "удаление этой папки не разрешено; ничего не удалено") << mode;
        EXPECT_EQ(mode_of(product), mode);
        EXPECT_EQ(remove_as_remover(product), "ok") << mode;
        EXPECT_FALSE(test::path_exists(product)) << mode;
    }
}

// Folders deeper than the removal holds open are found again through their sub-folders; one moved
// out of the tree meanwhile stops the removal, and whatever now holds it is left alone.
TEST(Files, RemoveTreeClimbsBackOnlyToTheFolderItCameFrom) {
    TempDir dir;
    test::write_file(dir / "outside/precious.txt", "keep me");
    std::string deep = dir / "t";
    std::string above, moved;
    for (int level = 0; level < 100; ++level) {
        if (level == 50) above = deep;
        deep += "/" + std::to_string(level);
        if (level == 50) moved = deep;
        test::write_file(deep + "/f", "x");
    }
    platform::RemovalSteps steps;
    steps.before_leaving = [&](const std::string& name) {
        if (name != "50") return;
        EXPECT_EQ(std::rename(moved.c_str(), (dir / "outside/50").c_str()), 0);
    };
    const auto removed = platform::remove_tree(dir / "t", "", {}, steps);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error(), moved + " — папку переместили, пока шло удаление; удаление остановлено");
    EXPECT_FALSE(removed.may_be_in_use());
    EXPECT_EQ(test::read_file(dir / "outside/precious.txt"), "keep me");
    EXPECT_TRUE(test::path_exists(dir / "outside/50"));
    EXPECT_TRUE(test::path_exists(above));
}
