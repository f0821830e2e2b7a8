// uninstall_product and remove_desktop_shortcuts on real folders: what they remove, in which
// order, and the folders they refuse.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "commands/folders/folder_guard.h"
#include "commands/folders/queries.h"
#include "commands/installs/portable.h"
#include "commands/installs/relocation.h"
#include "commands/installs/shortcuts.h"
#include "commands/installs/uninstall.h"
#include "log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "support/child_process.h"
#include "support/desktop_entry.h"
#include "support/fs_temp.h"
#include "support/fs_zip.h"

using namespace korvelin;
using korvelin::test::shortcut;
using korvelin::test::TempDir;

struct Uninstall : ::testing::Test {
    TempDir dir;
    commands::Context ctx = test::context_with(
        {{"HOME", dir.path()}, {"XDG_STATE_HOME", dir / "state"}, {"XDG_DESKTOP_DIR", dir / "Desktop"}});
    std::string desk(const std::string& n) { return dir / ("Desktop/" + n); }
    std::string product = dir / "KORVELIN/prod";
    std::string log_text() { return log::read_log_tail(ctx.env, 20).value_or(""); }
};

TEST_F(Uninstall, ShortcutsThenFolder) {
    test::write_file(product + "/prod.exe", "x");
    shortcut(desk("a.desktop"), product + "/prod.exe");
    shortcut(desk("unrelated.desktop"), "/opt/other/o");
    const auto r = commands::uninstall_product(ctx, product, "Prod");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Удалено:\n" + desk("a.desktop") + "\n" + product);
    EXPECT_FALSE(test::path_exists(product));
    EXPECT_TRUE(test::path_exists(desk("unrelated.desktop")));
    const auto log = log_text();
    EXPECT_NE(log.find("INFO Удаление продукта: dir=" + product + ", name=Prod"), std::string::npos);
    EXPECT_NE(log.find("INFO Удаление завершено: " + desk("a.desktop") + ", " + product), std::string::npos);
}

TEST_F(Uninstall, MissingFolderWithTwoShortcutsAndNothingAtAll) {
    shortcut(desk("Prod one.desktop"), dir / "KORVELIN/x");
    shortcut(desk("Prod two.desktop"), dir / "KORVELIN/y");
    const auto order = commands::find_desktop_shortcuts(ctx.env, "prod", {product});
    ASSERT_EQ(order.size(), 2u);
    auto r = commands::uninstall_product(ctx, product, "prod");
    EXPECT_EQ(r.message, "Удалено:\n" + order[0] + "\n" + order[1]);
    EXPECT_NE(log_text().find("Удаление завершено: " + order[0] + ", " + order[1]), std::string::npos);

    r = commands::uninstall_product(ctx, product, "prod");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Нечего удалять: продукт не установлен");
    EXPECT_NE(log_text().find("ERROR Удаление: нечего удалять (продукт не установлен)"), std::string::npos);

    // An empty folder argument searches with no folder and removes no folder.
    r = commands::uninstall_product(ctx, "", "prod");
    EXPECT_EQ(r.message, "Нечего удалять: продукт не установлен");
}

TEST_F(Uninstall, StopsAtTheFirstShortcutThatCannotBeDeleted) {
    test::write_file(product + "/prod.exe", "x");
    for (const char* n : {"Prod a.desktop", "Prod b.desktop", "Prod c.desktop"}) shortcut(desk(n), dir / "KORVELIN/x");
    const auto order = commands::find_desktop_shortcuts(ctx.env, "prod", {product});
    ASSERT_EQ(order.size(), 3u);
    if (!test::set_immutable(order[1])) GTEST_SKIP() << "cannot make a file undeletable here";
    const auto r = commands::uninstall_product(ctx, product, "prod");
    test::clear_immutable(order[1]);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Не удалось удалить ярлык " + order[1] + ": Operation not permitted (os error 1)");
    EXPECT_TRUE(test::path_exists(order[1]));
    EXPECT_FALSE(test::path_exists(order[0]));
    EXPECT_TRUE(test::path_exists(order[2]));
    EXPECT_TRUE(test::path_exists(product + "/prod.exe"));
    EXPECT_EQ(log_text().find("Удаление завершено"), std::string::npos);
}

// Shortcuts of other programs named like the product stay, after an install (the page removes
// the installer's shortcuts) as after an uninstall; a folder named like a shortcut is none.
TEST_F(Uninstall, OtherProgramsShortcutsNamedLikeTheProductStay) {
    test::write_file(dir / "KORVELIN/Go/go.exe", "x");
    const std::string others[] = {desk("Google Chrome.desktop"), desk("Mongo Compass.desktop"),
                                  desk("cargo-docs.desktop")};
    shortcut(others[0], "/opt/google/chrome/chrome");
    shortcut(others[1], "mongodb-compass");
    shortcut(others[2], dir / ".cargo/bin/cargo");
    shortcut(desk("Go.desktop"), dir / "KORVELIN/Go/go.exe");
    test::make_dirs(desk("folder-go.desktop"));
    EXPECT_EQ(commands::remove_desktop_shortcuts(ctx, "e", std::nullopt).message,
              "Удалены ярлыки:\n" + desk("Go.desktop"));  // by the root rule, not by its name
    const auto r = commands::uninstall_product(ctx, dir / "KORVELIN/Go", "Go");
    EXPECT_EQ(r.message, "Удалено:\n" + dir / "KORVELIN/Go");
    for (const auto& other : others) EXPECT_TRUE(test::path_exists(other)) << other;
    EXPECT_TRUE(test::path_exists(desk("folder-go.desktop")));
}

TEST_F(Uninstall, AFolderThatCannotBeRemovedKeepsWhatWentBefore) {
    for (const char* n : {"a", "b", "c", "d"}) test::write_file(product + "/" + n, "x");
    shortcut(desk("p.desktop"), product + "/a");
    if (!test::set_immutable(product + "/c")) GTEST_SKIP() << "cannot make a file undeletable here";
    const auto r = commands::uninstall_product(ctx, product, "");
    test::clear_immutable(product + "/c");
    EXPECT_FALSE(r.success);
    // The error names where it was met; a running program cannot be why, so no hint of one.
    EXPECT_EQ(r.message,
              "Не удалось удалить папку " + product + ": " + product + "/c: Operation not permitted (os error 1)");
    EXPECT_FALSE(test::path_exists(desk("p.desktop")));
    EXPECT_TRUE(test::path_exists(product + "/c"));
}

// A name that is no UTF-8 inside the product still gives an answer the page can read.
TEST_F(Uninstall, AnAnswerNamingAFolderThatIsNoUtf8IsValidJson) {
    const std::string bad = product + "/data\xff\xfe";
    test::write_file(bad + "/f", "x");
    if (!test::set_immutable(bad + "/f")) GTEST_SKIP() << "cannot make a file undeletable here";
    const auto r = commands::uninstall_product(ctx, product, "");
    test::clear_immutable(bad + "/f");
    const auto answer = nlohmann::json::parse(commands::to_json(r));
    EXPECT_EQ(answer["message"].get<std::string>(), "Не удалось удалить папку " + product + ": " + product +
                                                        "/data\\xff\\xfe/f: Operation not permitted (os error 1)");
}

// A product folder whose owner took away its own rights goes like a folder inside it does.
TEST(UninstallLocked, AProductFolderItsOwnerLockedGoesToo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to uninstall as another user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string home = dir / "home";
    for (const unsigned mode : {0000u, 0300u}) {
        const std::string product = home + "/KORVELIN/p" + std::to_string(mode);
        test::write_file(product + "/app.exe", "x");
        test::make_dirs(home + "/Desktop");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::lchown(home.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(product.c_str(), mode), 0);
        const std::string answer = test::in_child_process([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return std::string("<cannot become the user>");
            auto ctx = test::context_with(
                {{"HOME", home}, {"XDG_STATE_HOME", home + "/state"}, {"XDG_DESKTOP_DIR", home + "/Desktop"}});
            return commands::uninstall_product(ctx, product, "").message;
        });
        EXPECT_EQ(answer, "Удалено:\n" + product) << mode;
        EXPECT_FALSE(test::path_exists(product)) << mode;
    }
}

// A product folder of any depth goes, in one walk that neither grows the call stack nor holds
// more than a few folders open: from an archive that installs a folder 2,000 levels deep, under a
// small stack (a walk down the call stack needs several times that) and under a desktop's limit
// of open files.
TEST_F(Uninstall, AFolderOfAnyDepthGoesInABoundedStackWithFewFilesOpen) {
    std::string name;
    for (int i = 0; i < 2000; ++i) name += "d/";
    test::ZipEntrySpec entry;
    entry.name = name + "app.exe";
    entry.content = "x";
    test::write_zip(dir / "deep.zip", {entry});
    struct Case {
        int resource;
        rlim_t limit;
    } const cases[] = {{RLIMIT_STACK, 256 << 10}, {RLIMIT_NOFILE, 1024}};
    for (const auto& c : cases) {
        const auto installed = commands::install_portable(ctx, dir / "deep.zip", product);
        ASSERT_TRUE(installed.success) << installed.message;
        const std::string answer = test::in_child_process([&] {
            const rlimit limit{c.limit, c.limit};
            if (::setrlimit(c.resource, &limit) != 0) return std::string("<cannot set the limit>");
            return commands::uninstall_product(ctx, product, "").message;
        });
        EXPECT_EQ(answer, "Удалено:\n" + product) << c.resource;
        EXPECT_FALSE(test::path_exists(product)) << c.resource;
    }
}

TEST_F(Uninstall, RefusesRootsHomeTheInstallRootAndTheDownloads) {
    shortcut(desk("any.desktop"), dir / "KORVELIN/x/y");
    test::write_file(dir / "KORVELIN/x/y", "x");
    test::write_file(dir / "KORVELIN/downloads/setup.exe", "x");
    for (const std::string& bad :
         {std::string("/"), std::string("//"), dir.path(), dir.path() + "/", dir / "KORVELIN", dir / "KORVELIN/",
          dir / "KORVELIN/x/..", dir / "Desktop/..", dir / "KORVELIN/downloads", dir / "KORVELIN//downloads/"}) {
        auto r = commands::uninstall_product(ctx, bad, "any");
        EXPECT_FALSE(r.success) << bad;
        // A path that climbs with ".." is turned down for that alone.
        const bool climbs = bad.find("..") != std::string::npos;
        EXPECT_NE(r.message.find(climbs ? "ничего не изменено" : "ничего не удалено"), std::string::npos) << r.message;
        r = commands::remove_desktop_shortcuts(ctx, "any", bad);
        EXPECT_FALSE(r.success) << bad;
    }
    EXPECT_TRUE(test::path_exists(desk("any.desktop")));
    EXPECT_TRUE(test::path_exists(dir / "KORVELIN/x/y"));
    EXPECT_FALSE(commands::relocate_dir(ctx, dir / "KORVELIN/downloads", dir / "KORVELIN/elsewhere").success);
    EXPECT_TRUE(test::path_exists(dir / "KORVELIN/downloads/setup.exe"));
    // A folder inside the downloads is no protected one.
    test::write_file(dir / "KORVELIN/downloads/unpacked/a", "a");
    EXPECT_TRUE(commands::uninstall_product(ctx, dir / "KORVELIN/downloads/unpacked", "").success);
}

TEST(UninstallRefusal, FoldersThatHoldTheHomeOrTheInstallRootAreNeverRemoved) {
    TempDir dir;
    const std::string home = dir / "top/home/u";
    auto ctx = test::context_with(
        {{"HOME", home}, {"XDG_STATE_HOME", dir / "state"}, {"XDG_DESKTOP_DIR", home + "/Desktop"}});
    test::write_file(home + "/Documents/letter.txt", "keep");
    test::write_file(home + "/KORVELIN/x/y", "x");
    shortcut(home + "/Desktop/any.desktop", home + "/KORVELIN/x/y");
    ASSERT_EQ(::symlink((dir / "top/home").c_str(), (dir / "link-to-home-parent").c_str()), 0);
    ASSERT_EQ(::symlink("/", (dir / "link-to-root").c_str()), 0);
    for (const std::string& bad :
         {dir / "top/home", dir / "top/home/", dir / "top", dir.path(), home + "/../..", dir / "top/./home/v/..",
          dir / "link-to-home-parent", dir / "link-to-root", home + "/KORVELIN/x/.."}) {
        auto r = commands::uninstall_product(ctx, bad, "any");
        EXPECT_FALSE(r.success) << bad;
        if (bad.find("..") != std::string::npos) {
            EXPECT_EQ(r.message.rfind("Путь отклонён: " + bad + " — ", 0), 0u) << r.message;
        } else {
            EXPECT_EQ(r.message.rfind("Удаление отменено: папка " + bad + " — ", 0), 0u) << r.message;
            EXPECT_NE(r.message.find("ничего не удалено"), std::string::npos) << r.message;
        }
        r = commands::remove_desktop_shortcuts(ctx, "any", bad);
        EXPECT_FALSE(r.success) << bad;
    }
    EXPECT_EQ(test::read_file(home + "/Documents/letter.txt"), "keep");
    EXPECT_TRUE(test::path_exists(home + "/Desktop/any.desktop"));
    EXPECT_TRUE(test::path_exists(home + "/KORVELIN/x/y"));

    // A neighbour of the home folder is no parent of it.
    test::write_file(dir / "top/home/u2/p/a", "a");
    EXPECT_TRUE(commands::uninstall_product(ctx, dir / "top/home/u2", "").success);
    EXPECT_FALSE(test::path_exists(dir / "top/home/u2"));
}

TEST_F(Uninstall, AFileIsNoProductFolder) {
    test::write_file(product, "not a folder");
    shortcut(desk("Prod.desktop"), product);
    const auto r = commands::uninstall_product(ctx, product, "Prod");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Удаление отменено: " + product + " — это не папка продукта, а файл; ничего не удалено");
    EXPECT_EQ(test::read_file(product), "not a folder");
    EXPECT_TRUE(test::path_exists(desk("Prod.desktop")));
}

// A path the system cannot take is refused for that, not as a protected folder; a shortcut that
// its product would match stays.
TEST_F(Uninstall, APathTooLongForTheSystemIsRefusedForItsLength) {
    std::string deep = product;
    while (deep.size() <= 4100) deep += "/level-of-a-very-deep-tree";
    const std::string long_name = product + "/" + std::string(300, 'n');
    shortcut(desk("Prod.desktop"), product + "/prod.exe");
    for (const auto& bad : {deep, long_name}) {
        const std::string why = " длиннее, чем допускает система (File name too long (os error 36)); ничего не удалено";
        EXPECT_EQ(commands::uninstall_product(ctx, bad, "Prod").message, "Удаление отменено: путь " + bad + why);
        EXPECT_EQ(commands::remove_desktop_shortcuts(ctx, "Prod", bad).message, "Ярлыки не удалены: путь " + bad + why);
    }
    EXPECT_TRUE(test::path_exists(desk("Prod.desktop")));
}

TEST_F(Uninstall, RemoveDesktopShortcuts) {
    shortcut(desk("prod.desktop"), "/opt/prod/p");
    shortcut(desk("other.desktop"), dir / "KORVELIN/other/bin/o");  // the root rule selects it for anyone
    shortcut(desk("keep.desktop"), "/opt/keep/k");
    auto r = commands::remove_desktop_shortcuts(ctx, "", std::nullopt);
    EXPECT_EQ(r.message, "Удалены ярлыки:\n" + desk("other.desktop"));
    r = commands::remove_desktop_shortcuts(ctx, "nothing", std::string(""));
    EXPECT_EQ(r.message, "Ярлыков не найдено");
    EXPECT_TRUE(r.success);
    r = commands::remove_desktop_shortcuts(ctx, "", std::string("/opt/prod"));
    EXPECT_EQ(r.message, "Удалены ярлыки:\n" + desk("prod.desktop"));
    EXPECT_TRUE(test::path_exists(desk("keep.desktop")));
    EXPECT_EQ(log_text(), "");
}

// Without HOME, or with HOME at the root, the account's own home from the user database is the
// home: it is protected, and holds the install root when HOME is unset (a relative HOME is none:
// the install root never depends on the working folder).
TEST(UninstallRefusal, TheAccountsHomeCountsWhenHomeIsUnsetOrTheRoot) {
    TempDir dir;
    const std::string account = dir / "account";
    test::write_file(account + "/Documents/letter.txt", "keep");
    test::write_file(account + "/KORVELIN/x/y", "x");
    const std::pair<std::optional<std::string>, std::string> homes[] = {
        {std::nullopt, account + "/KORVELIN"},
        {std::string(""), account + "/KORVELIN"},
        {std::string("/"), "/KORVELIN"},
        {std::string("rel/home"), account + "/KORVELIN"}};
    for (const auto& [home, install_root] : homes) {
        std::map<std::string, std::string> vars{{"XDG_STATE_HOME", dir / "state"},
                                                {"XDG_DESKTOP_DIR", dir / "Desktop"}};
        if (home) vars["HOME"] = *home;
        auto ctx = test::context_with(vars);
        ctx.env.account_home = [account] { return account; };
        EXPECT_EQ(platform::install_root(ctx.env), install_root) << home.value_or("unset");
        std::vector<std::string> protected_folders{account, account + "/", dir.path()};
        if (install_root != "/KORVELIN") protected_folders.push_back(account + "/KORVELIN");
        for (const auto& bad : protected_folders) {
            const auto r = commands::uninstall_product(ctx, bad, "");
            EXPECT_EQ(r.message.rfind("Удаление отменено: папка " + bad + " — ", 0), 0u) << r.message;
            EXPECT_FALSE(commands::relocate_dir(ctx, bad, dir / "moved").success) << bad;
        }
    }
    EXPECT_EQ(test::read_file(account + "/Documents/letter.txt"), "keep");
    EXPECT_TRUE(test::path_exists(account + "/KORVELIN/x/y"));

    // The process's own environment asks the user database.
    const passwd* entry = ::getpwuid(::getuid());
    if (entry && entry->pw_dir && entry->pw_dir[0] != '\0') {
        EXPECT_EQ(Env::process().user_home(), std::string(entry->pw_dir));
    }
}

// A name changed between the judgement of the path and the removal cannot lead it to the home:
// the folder is reached without following links, and only what was reached is removed.
TEST(UninstallRefusal, ALinkSwappedInAfterTheJudgementIsNotFollowed) {
    TempDir dir;
    const std::string home = dir / "top/home/u";
    auto ctx = test::context_with(
        {{"HOME", home}, {"XDG_STATE_HOME", dir / "state"}, {"XDG_DESKTOP_DIR", home + "/Desktop"}});
    test::write_file(home + "/Documents/letter.txt", "keep");
    // Once ".../x" is a link to top/home, the product's path names the home folder itself.
    const std::string product = home + "/KORVELIN/x/u";
    test::write_file(product + "/app.exe", "x");
    ctx.before_folder_removal = [&] {
        ASSERT_EQ(std::rename((home + "/KORVELIN/x").c_str(), (home + "/KORVELIN/x-old").c_str()), 0);
        ASSERT_EQ(::symlink((dir / "top/home").c_str(), (home + "/KORVELIN/x").c_str()), 0);
        // Made by the user, not by root (the tests may run as root).
        ::lchown((home + "/KORVELIN/x").c_str(), 65534, 65534);
    };
    auto r = commands::uninstall_product(ctx, product, "");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Не удалось удалить папку " + product + ": Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(test::read_file(home + "/Documents/letter.txt"), "keep");
    EXPECT_TRUE(test::path_exists(home + "/KORVELIN/x-old/u/app.exe"));

    // The product folder itself swapped for a link to the home: only the link goes.
    const std::string other = home + "/KORVELIN/p";
    test::write_file(other + "/app.exe", "x");
    ctx.before_folder_removal = [&] {
        ASSERT_EQ(std::rename(other.c_str(), (other + "-old").c_str()), 0);
        ASSERT_EQ(::symlink(home.c_str(), other.c_str()), 0);
    };
    r = commands::uninstall_product(ctx, other, "");
    EXPECT_EQ(r.message, "Удалено:\n" + other);
    EXPECT_FALSE(test::path_exists(other));
    EXPECT_EQ(test::read_file(home + "/Documents/letter.txt"), "keep");
    EXPECT_TRUE(test::path_exists(other + "-old/app.exe"));
}

namespace {

// Runs `body` in a child process with a private mount namespace and gives back the text it
// returns; none when such a namespace cannot be made here (no privilege, no kernel support).
std::optional<std::string> with_private_mounts(const std::function<std::string()>& body) {
    const std::string text = test::in_child_process([&] {
        const bool isolated = ::unshare(CLONE_NEWNS) == 0 &&
                              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return isolated ? "ran\n" + body() : std::string();
    });
    if (text.rfind("ran\n", 0) != 0) return std::nullopt;
    return text.substr(4);
}

std::string yes_no(bool value) { return value ? "yes" : "no"; }

}  // namespace

// A product folder that is itself a mount point (another file system, or a bind mount within
// one) is refused as one, before anything is removed; a mount over the home's parent is still
// refused as that parent.
TEST(UninstallMounts, AProductFolderThatIsAMountPointIsRefusedAsOne) {
    TempDir dir;
    const std::string home = dir / "top/home";
    const std::string root = home + "/KORVELIN";
    test::write_file(root + "/bound/app.exe", "x");
    test::write_file(dir / "elsewhere/kept.txt", "keep");
    test::make_dirs(root + "/tmp");
    test::make_dirs(home + "/Desktop");
    shortcut(home + "/Desktop/bound.desktop", root + "/bound/app.exe");
    const auto report = with_private_mounts([&]() -> std::string {
        auto ctx = test::context_with(
            {{"HOME", home}, {"XDG_STATE_HOME", dir / "state"}, {"XDG_DESKTOP_DIR", home + "/Desktop"}});
        if (::mount("none", (root + "/tmp").c_str(), "tmpfs", 0, "size=1m") != 0 ||
            ::mount((dir / "elsewhere").c_str(), (root + "/bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "cannot mount";
        std::string text;
        for (const std::string& folder : {root + "/tmp", root + "/bound"})
            text += commands::uninstall_product(ctx, folder, "bound").message + "\n";
        if (::mount("none", (dir / "top").c_str(), "tmpfs", 0, "size=1m") != 0) return "cannot mount";
        text += commands::uninstall_product(ctx, dir / "top", "").message + "\n";
        text += "kept=" + yes_no(test::read_file(dir / "elsewhere/kept.txt") == "keep") + "\n";
        return text;
    });
    if (!report) GTEST_SKIP() << "no private mount namespace can be made here (needs root and mount namespaces)";
    if (*report == "cannot mount") GTEST_SKIP() << "no bind or tmpfs mount can be made here";
    const std::string why = " — точка монтирования другой файловой системы, а не папка продукта; ничего не удалено";
    EXPECT_EQ(*report, "Удаление отменено: папка " + root + "/tmp" + why + "\n" + "Удаление отменено: папка " + root +
                           "/bound" + why + "\n" +
                           commands::protected_folder_refusal("Удаление отменено", dir / "top", "ничего не удалено") +
                           "\nkept=yes\n");
    EXPECT_TRUE(test::path_exists(home + "/Desktop/bound.desktop"));
}

// A file system mounted inside a product folder is treated as a link: not entered, nothing in
// it removed, and the removal fails naming it. The downloads folder's size leaves it out too.
TEST(UninstallMounts, AMountInsideAProductFolderIsNeitherEnteredNorCounted) {
    TempDir dir;
    const std::string home = dir / "home";
    const std::string product = home + "/KORVELIN/p";
    const std::string downloads = home + "/KORVELIN/downloads";
    test::write_file(home + "/Documents/letter.txt", "keep");
    test::write_file(product + "/app.exe", "x");
    test::make_dirs(product + "/docs");
    test::make_dirs(product + "/cache");
    test::write_file(downloads + "/real.bin", std::string(1 << 20, 'r'));
    test::make_dirs(downloads + "/mounted");
    test::write_file(home + "/KORVELIN/q/app.exe", "x");
    const auto report = with_private_mounts([&]() -> std::string {
        auto ctx = test::context_with(
            {{"HOME", home}, {"XDG_STATE_HOME", dir / "state"}, {"XDG_DESKTOP_DIR", home + "/Desktop"}});
        if (::mount((home + "/Documents").c_str(), (product + "/docs").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount("none", (product + "/cache").c_str(), "tmpfs", 0, "size=1m") != 0 ||
            ::mount("none", (downloads + "/mounted").c_str(), "tmpfs", 0, "size=8m") != 0)
            return "cannot mount";
        test::write_file(product + "/cache/c.txt", "cached");
        test::write_file(downloads + "/mounted/big.bin", std::string(3 << 20, 'm'));
        std::string text;
        const auto r = commands::uninstall_product(ctx, product, "");
        text += "success=" + yes_no(r.success) + "\nmessage=" + r.message + "\n";
        text += "letter=" + yes_no(test::read_file(home + "/Documents/letter.txt") == "keep") + "\n";
        text += "cache=" + yes_no(test::read_file(product + "/cache/c.txt") == "cached") + "\n";
        text += "size=" + std::to_string(commands::downloads_dir_size(ctx)) + "\n";
        // The home folder mounted over a product folder after its path was judged.
        ctx.before_folder_removal = [&] {
            ::mount(home.c_str(), (home + "/KORVELIN/q").c_str(), nullptr, MS_BIND, nullptr);
        };
        const auto over = commands::uninstall_product(ctx, home + "/KORVELIN/q", "");
        text += "over=" + over.message + "\n";
        text += "letter-after=" + yes_no(test::read_file(home + "/Documents/letter.txt") == "keep") + "\n";
        return text;
    });
    if (!report) GTEST_SKIP() << "no private mount namespace can be made here (needs root and mount namespaces)";
    if (*report == "cannot mount") GTEST_SKIP() << "no bind or tmpfs mount can be made here";
    const auto field = [&](const std::string& key) {
        const auto start = report->find(key + "=");
        if (start == std::string::npos) return std::string("<missing>");
        const auto from = start + key.size() + 1;
        return report->substr(from, report->find('\n', from) - from);
    };
    EXPECT_EQ(field("success"), "no") << *report;
    const std::string message = field("message");
    EXPECT_EQ(message.rfind("Не удалось удалить папку " + product + ": " + product + "/", 0), 0u) << message;
    // Not a file in use: no hint of a running product.
    EXPECT_TRUE(message.ends_with(" — точка монтирования другой файловой системы; она и её содержимое не тронуты"))
        << message;
    EXPECT_TRUE(message.find(product + "/docs") != std::string::npos ||
                message.find(product + "/cache") != std::string::npos)
        << message;
    EXPECT_EQ(field("letter"), "yes") << *report;
    EXPECT_EQ(field("cache"), "yes") << *report;
    EXPECT_EQ(field("size"), "1") << *report;
    EXPECT_EQ(field("over").rfind("Удаление остановлено: папка " + home + "/KORVELIN/q — ", 0), 0u) << *report;
    EXPECT_EQ(field("letter-after"), "yes") << *report;
}
