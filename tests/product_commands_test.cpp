// launch_product, the installed-product queries and the relocation commands on real folders.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "commands/product/dir_size.h"
#include "commands/product/download.h"
#include "commands/product/launch.h"
#include "commands/product/portable.h"
#include "commands/product/queries.h"
#include "commands/product/relocation.h"
#include "commands/product/uninstall.h"
#include "log.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/fs_pe.h"
#include "support/fs_temp.h"
#include "support/fs_zip.h"
#include "support/http_harness.h"
#include "support/locale.h"

using namespace korvelin;
using korvelin::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary home with the log under its state folder, so the commands look
// and log only inside this folder.
struct Products : ::testing::Test {
    TempDir dir;
    commands::Context ctx = test::context_with({{"HOME", dir.path()}, {"XDG_STATE_HOME", dir / "state"}});
    // Reads the tail of the log through the same environment the commands write it with, and a
    // missing log reads as empty text.
    std::string log_text() { return log::read_log_tail(ctx.env, 20).value_or(""); }
    // Writes an executable shell script that creates `marker` when run, so a launch can be seen to
    // start the right file.
    std::string program(const std::string& path, const std::string& marker) {
        test::write_file(path, "#!/bin/sh\ntouch \"" + marker + "\"\n", 0755);
        return path;
    }
    // Launches do not wait for the program, so this polls up to 500 times every 10 ms, about five
    // seconds, for the marker.
    bool appears(const std::string& path) {
        for (int i = 0; i < 500 && !test::path_exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return test::path_exists(path);
    }
    // Writes a built PE image with the file version words `ms` and `ls`, so 0x00020003 and
    // 0x00040005 read back as 2.3.4.5.
    void pe(const std::string& path, std::uint32_t ms, std::uint32_t ls) {
        test::PeSpec spec;
        spec.file_ms = ms;
        spec.file_ls = ls;
        const auto bytes = test::build_pe(spec);
        test::write_file(path, std::string(bytes.begin(), bytes.end()));
    }
};

}  // namespace

TEST_F(Products, LaunchPicksTheBestRankedExe) {
    const std::string p = dir / "p";
    // setup.exe, uninstall.exe and uninst.exe are never picked although they run, so Editor.exe
    // must win, and the empty bin folder adds nothing.
    for (const char* n : {"setup.exe", "uninstall.exe", "uninst.exe"}) program(p + "/" + n, dir / "wrong");
    program(p + "/Editor.exe", dir / "editor-ran");
    test::make_dirs(p + "/bin");
    auto r = commands::launch_product(ctx, std::string("prod"), p, std::string(""));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Запущено: " + p + "/Editor.exe");
    EXPECT_TRUE(appears(dir / "editor-ran"));
    // The log line marks the pick as automatic and carries the product id.
    EXPECT_NE(log_text().find("INFO Запуск (авто-поиск): " + p + "/Editor.exe (product=prod)"), std::string::npos);
}

TEST_F(Products, LaunchFailures) {
    auto r = commands::launch_product(ctx, std::nullopt, dir / "none", std::nullopt);
    EXPECT_EQ(r.message, "Папка продукта не найдена: " + dir / "none");
    // A program only in bin/ and a name that merely contains .exe are not found at the folder's
    // top, so the search reports no program.
    test::write_file(dir / "p/bin/tool.exe", "x", 0755);
    test::write_file(dir / "p/other.exe.bak", "x");
    r = commands::launch_product(ctx, std::nullopt, dir / "p", std::nullopt);
    EXPECT_EQ(r.message, "Не найден .exe в папке: " + dir / "p");
    test::write_file(dir / "p/app2.exe", "x", 0755);
    // A named relative path that does not exist fails, even though app2.exe now stands at the top.
    r = commands::launch_product(ctx, std::nullopt, dir / "p", std::string("bin/app.exe"));
    EXPECT_EQ(r.message, "Исполняемый файл не найден: " + dir / "p/bin/app.exe");
    test::write_file(dir / "p/doc.exe", "plain text, not runnable");
    // doc.exe is plain text without the execute bit, so starting it fails, and the folder's
    // trailing slash is accepted in the joined path.
    r = commands::launch_product(ctx, std::string("x"), dir / "p/", std::string("doc.exe"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message.rfind("Ошибка запуска (ShellExecute код ", 0), 0u) << r.message;
    const auto log = log_text();
    EXPECT_NE(log.find("ERROR Запуск: папка продукта не найдена: " + dir / "none"), std::string::npos);
    EXPECT_NE(log.find("ERROR Запуск: не найден .exe в папке: " + dir / "p"), std::string::npos);
    EXPECT_NE(log.find("ERROR Запуск: exe не найден: " + dir / "p/bin/app.exe"), std::string::npos);
    EXPECT_NE(log.find("INFO Запуск: " + dir / "p/doc.exe (product=x)"), std::string::npos);
    EXPECT_NE(log.find("ERROR Запуск не удался: " + r.message), std::string::npos);
}

// GTK's start-up takes the locale from the environment; under a Turkish one "I" must still
// lower-case to "i", or UNINSTALL.EXE would count as a main program and "IDE" find nothing.
TEST_F(Products, NamesLowerCaseTheSameUnderATurkishLocale) {
    test::TurkishLocale turkish;
    if (!turkish.active()) GTEST_SKIP() << "no Turkish locale could be made here";
    const std::string p = dir / "p";
    program(p + "/UNINSTALL.EXE", dir / "wrong");
    program(p + "/SETUP.EXE", dir / "wrong");
    // Only an uninstaller and a setup program stand in the folder, so it does not count as
    // installed.
    EXPECT_FALSE(commands::is_installed(ctx, p));
    program(p + "/Zed.exe", dir / "zed-ran");
    EXPECT_EQ(commands::launch_product(ctx, std::nullopt, p, std::nullopt).message, "Запущено: " + p + "/Zed.exe");
    EXPECT_TRUE(appears(dir / "zed-ran"));

    test::write_file(dir / "KORVELIN/IDE/ide.exe", "x");
    EXPECT_EQ(commands::find_installed_exe(ctx, "IDE"), dir / "KORVELIN/IDE/ide.exe");
    // The shortcut's file name and command spell the name only in small letters, yet it is found
    // and removed for "IDE".
    test::write_file(dir / "Desktop/ide.desktop", "[Desktop Entry]\nType=Application\nName=X\nExec=/opt/ide/ide\n");
    EXPECT_EQ(commands::remove_desktop_shortcuts(ctx, "IDE", std::nullopt).message,
              "Удалены ярлыки:\n" + dir / "Desktop/ide.desktop");
    // Neither UNINSTALL.EXE nor SETUP.EXE was ever started.
    EXPECT_FALSE(test::path_exists(dir / "wrong"));
}

TEST_F(Products, InstalledAndVersion) {
    test::write_file(dir / "a/setup.exe", "x");
    // A setup program alone does not make a folder installed.
    EXPECT_FALSE(commands::is_installed(ctx, dir / "a"));
    pe(dir / "a/bin/app.exe", 0x00020003, 0x00040005);
    // A named relative path is read even with no main program at the top, and with no name given
    // there is no version.
    EXPECT_EQ(commands::get_installed_version(ctx, dir / "a", std::string("bin/app.exe")), "2.3.4.5");
    EXPECT_EQ(commands::get_installed_version(ctx, dir / "a", std::nullopt), "");
    pe(dir / "a/app2.exe", 0x00010000, 0x00070000);
    EXPECT_TRUE(commands::is_installed(ctx, dir / "a"));
    EXPECT_EQ(commands::get_installed_version(ctx, dir / "a", std::string("bin/app.exe")), "1.0.7.0");
    test::write_file(dir / "b/plain.exe", "MZ but nothing more");
    // An exe without a readable version resource gives an empty version, not an error.
    EXPECT_EQ(commands::get_installed_version(ctx, dir / "b", std::nullopt), "");
    EXPECT_FALSE(commands::is_installed(ctx, dir / "missing"));
}

TEST_F(Products, FindInstalledExeUnderTheInstallRoot) {
    test::write_file(dir / "KORVELIN/Tool/tool.exe", "x");
    // Programs are searched for under both KORVELIN and .local/share/Programs in the home, and an
    // unknown or empty name gives an empty path.
    EXPECT_EQ(commands::find_installed_exe(ctx, "Tool"), dir / "KORVELIN/Tool/tool.exe");
    test::write_file(dir / ".local/share/Programs/Zed/zed.exe", "x");
    EXPECT_EQ(commands::find_installed_exe(ctx, "Zed"), dir / ".local/share/Programs/Zed/zed.exe");
    EXPECT_EQ(commands::find_installed_exe(ctx, "korvelin-no-such-program"), "");
    EXPECT_EQ(commands::find_installed_exe(ctx, ""), "");
}

TEST_F(Products, DownloadsSizeInWholeMebibytes) {
    EXPECT_EQ(commands::downloads_dir_size(ctx), 0u);
    // 1048575 bytes is one byte short of a mebibyte and rounds down to 0, and the extra byte in a
    // subfolder makes exactly 1048576 and so 1.
    test::write_file(dir / "KORVELIN/downloads/a", std::string(1048575, 'a'));
    EXPECT_EQ(commands::downloads_dir_size(ctx), 0u);
    test::write_file(dir / "KORVELIN/downloads/sub/b", "b");
    EXPECT_EQ(commands::downloads_dir_size(ctx), 1u);
    // The link leads back to the temporary folder itself, and the size staying at 1 shows that the
    // walk does not follow it.
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "KORVELIN/downloads/loop").c_str()), 0);
    EXPECT_EQ(commands::downloads_dir_size(ctx), 1u);
}

TEST_F(Products, TheFolderSizeWalkGoesOnWhenNoHelperCanBeStarted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to walk as another user";
    const std::string downloads = dir / "KORVELIN/downloads";
    for (int i = 0; i < 64; ++i) test::write_file(downloads + "/d" + std::to_string(i) + "/sub/f", std::string(1000, 'x'));
    // Every folder and file is opened to other users, so the unprivileged child can read the whole
    // tree.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    ::chmod(dir.path().c_str(), 0755);
    // The walk runs in a forked child, so the lowered user and the process limit never reach the
    // test process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As an unprivileged user allowed no process or thread besides this one.
        const rlimit one{1, 1};
        // Exit code 120 marks a child that could not lower itself, so it is told apart from a
        // wrong size (1) or a walk that threw (2).
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::setrlimit(RLIMIT_NPROC, &one) != 0)
            ::_exit(120);
        try {
            ::_exit(commands::dir_size(downloads) == 64000 ? 0 : 1);
        } catch (...) {
            ::_exit(2);  // the walk gave up
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A signal instead of an exit means the walk crashed rather than answering.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Products, RelocateDir) {
    auto r = commands::relocate_dir(ctx, dir / "x", dir / "x");
    EXPECT_EQ(r.message, "Папка не найдена: " + dir / "x");
    test::write_file(dir / "Games/X/a", "a");
    // Doubled and trailing slashes name the same folder, so nothing moves and the answer is still
    // a success.
    r = commands::relocate_dir(ctx, dir / "Games/X", dir / "Games//X/");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Перенос не требуется");
    test::make_dirs(dir / "taken");
    // An existing target is refused, even when it is an empty folder.
    EXPECT_EQ(commands::relocate_dir(ctx, dir / "Games/X", dir / "taken").message,
              "Целевая папка уже существует: " + dir / "taken");
    // Missing parent folders of the target are created before the move.
    r = commands::relocate_dir(ctx, dir / "Games/X", dir / "New/Deep/Place");
    EXPECT_EQ(r.message, "Перенесено: " + dir / "Games/X" + " → " + dir / "New/Deep/Place");
    EXPECT_EQ(test::read_file(dir / "New/Deep/Place/a"), "a");
    test::write_file(dir / "file.txt", "f");
    // A plain file moves just as a folder does.
    EXPECT_TRUE(commands::relocate_dir(ctx, dir / "file.txt", dir / "moved.txt").success);
    test::write_file(dir / "blocker", "x");
    // blocker is a file, so the target's parent folders cannot be made.
    r = commands::relocate_dir(ctx, dir / "moved.txt", dir / "blocker/sub/x");
    EXPECT_EQ(r.message.rfind("Ошибка создания папки: ", 0), 0u) << r.message;
}

TEST_F(Products, RelocateDirToAnotherFileSystemNeverCopies) {
    // /dev/shm is a memory file system on Linux.
    if (::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm to move to";
    test::write_file(dir / "New/Deep/a", "a");
    const std::string across = "/dev/shm/korvelin-relocate-" + std::to_string(::getpid());
    const auto r = commands::relocate_dir(ctx, dir / "New", across);
    // A success means /dev/shm shares the temporary folder's file system, so the moved tree is
    // removed and the test is skipped.
    if (r.success) {
        std::error_code ignored;
        std::filesystem::remove_all(across, ignored);
        GTEST_SKIP() << "/dev/shm is on the same file system as " << dir.path() << " here";
    }
    EXPECT_EQ(r.message.rfind("Не удалось перенести " + dir / "New" + " → " + across + ": ", 0), 0u) << r.message;
    // The system's error for the failed rename stays in the message, while the source stays whole
    // and nothing is left at the target, so no copy was tried.
    EXPECT_NE(r.message.find("(os error 18)"), std::string::npos) << r.message;
    EXPECT_TRUE(test::path_exists(dir / "New/Deep/a"));
    EXPECT_FALSE(test::path_exists(across));
}

TEST_F(Products, MoveExeToDirTakesTheUninstallerAlong) {
    test::write_file(dir / "Apps/X/app.exe", "app");
    test::write_file(dir / "Apps/X/uninstall.exe", "un");
    // The uninstaller beside the program moves with it into a target folder that did not exist
    // yet.
    auto r = commands::move_exe_to_dir(ctx, dir / "Apps/X/app.exe", dir / "KORVELIN/x");
    EXPECT_EQ(r.message, "Перенесено: " + dir / "Apps/X/app.exe" + " → " + dir / "KORVELIN/x/app.exe");
    EXPECT_EQ(test::read_file(dir / "KORVELIN/x/uninstall.exe"), "un");

    // Already in place: the uninstaller stays; a failing uninstaller move changes nothing.
    r = commands::move_exe_to_dir(ctx, dir / "KORVELIN/x/app.exe", dir / "KORVELIN/x/");
    EXPECT_EQ(r.message, "Перенесено: " + dir / "KORVELIN/x/app.exe" + " → " + dir / "KORVELIN/x/app.exe");
    EXPECT_TRUE(test::path_exists(dir / "KORVELIN/x/uninstall.exe"));
    test::write_file(dir / "Apps/Y/app.exe", "y");
    test::write_file(dir / "Apps/Y/uninstall.exe", "uy");
    // A non-empty folder named uninstall.exe in T blocks the uninstaller's move, but the program
    // still moves and the command succeeds.
    test::make_dirs(dir / "T/uninstall.exe/busy");
    test::write_file(dir / "T/uninstall.exe/busy/f", "x");
    EXPECT_TRUE(commands::move_exe_to_dir(ctx, dir / "Apps/Y/app.exe", dir / "T").success);
    EXPECT_TRUE(test::path_exists(dir / "Apps/Y/uninstall.exe"));

    // A missing source fails before the target folder is made.
    r = commands::move_exe_to_dir(ctx, dir / "none.exe", dir / "never");
    EXPECT_EQ(r.message, "Файл не найден: " + dir / "none.exe");
    EXPECT_FALSE(test::path_exists(dir / "never"));
    test::write_file(dir / "Z/app.exe", "z");
    // A non-empty folder at the program's target name makes the main move fail.
    test::make_dirs(dir / "W/app.exe/full");
    r = commands::move_exe_to_dir(ctx, dir / "Z/app.exe", dir / "W");
    EXPECT_EQ(r.message.rfind("Не удалось перенести exe: ", 0), 0u) << r.message;
}

TEST_F(Products, MoveExeToDirNeverReplacesAFolder) {
    // Whatever `exePath` names moves, but an empty folder of its name in `targetDir` is not
    // replaced: the Windows move refuses it, and so does this one.
    const std::pair<const char*, bool> sources[] = {{"Apps/X/app.exe", false}, {"Apps/Y/app.exe", true}};
    // A file and a folder named app.exe are tried in turn, and each time the empty folder at the
    // target stays empty and the source stays where it was.
    for (const auto& [source, is_folder] : sources) {
        if (is_folder)
            test::write_file(dir / (std::string(source) + "/inside"), "in");
        else
            test::write_file(dir / source, "app");
        test::make_dirs(dir / "KORVELIN/x/app.exe");
        const auto r = commands::move_exe_to_dir(ctx, dir / source, dir / "KORVELIN/x");
        EXPECT_FALSE(r.success) << source;
        EXPECT_EQ(r.message.rfind("Не удалось перенести exe: ", 0), 0u) << r.message;
        EXPECT_TRUE(test::path_exists(dir / source)) << source;
        const auto left = platform::list_dir(dir / "KORVELIN/x/app.exe");
        ASSERT_TRUE(left) << source;
        EXPECT_TRUE(left->empty()) << source;
    }
}

namespace {

// Every path below `folder` with its size, the log's folder left out.
std::set<std::string> tree_of(const std::string& folder) {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        // The log's state folder changes with every command, so it is left out of the comparison.
        if (path.find("/state") != std::string::npos) continue;
        // Files carry their size, so a file rewritten with a new length shows as a change, while
        // folders are listed by path alone.
        entries.insert(path + (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : ""));
    }
    return entries;
}

// Runs a command that must answer although a FIFO stands where it expects a file. Should it wait
// on the FIFO instead, the test fails, and the FIFO is opened from the other end until the
// command's thread comes back, so that a fault fails the test rather than hanging the suite.
std::string answer_beside_fifo(const std::string& fifo, const std::function<std::string()>& command) {
    // The promise is shared, so the worker still owns it while it sets the answer after the wait
    // below has given up.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    std::thread worker([answer, command] { answer->set_value(command()); });
    // Twenty seconds is the limit for a command that must not wait on the FIFO.
    const bool answered = future.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Opening the FIFO for reading and writing without blocking releases a command stuck opening
    // either end, and this repeats until the worker answers so that the join cannot hang.
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    worker.join();
    // A late answer is dropped in favour of a marker text that no command returns.
    return answered ? future.get() : "<waited on the FIFO>";
}

}  // namespace

// A path that climbs with ".." or holds a NUL is refused by every command that removes, moves or
// writes into a folder, and as the archive that install_portable reads, before anything is
// touched (a NUL cut the path short at the system).
TEST_F(Products, PathsThatClimbOrHoldANulAreRefusedBeforeAnythingIsTouched) {
    const std::string docs = dir / "KORVELIN/docs";
    test::write_file(docs + "/keep.txt", "keep");
    test::write_file(dir / "Apps/X/app.exe", "app");
    test::write_zip(dir / "a.zip", {{"a.txt", "a"}});
    const std::string nul(1, '\0');
    // A NUL inside the path, a ".." that climbs out or leads back in, and a name with backslashes
    // around ".." are each refused, though some of them lead to the docs folder itself.
    const std::string bad_paths[] = {
        docs + nul + "/../../x",
        docs + nul + "x",
        docs + "/../docs",
        docs + "/sub/..",
        dir / "KORVELIN\\..\\KORVELIN\\docs",
    };
    // The tree is taken once, and every bad path must leave it exactly as it was.
    const auto before = tree_of(dir.path());
    for (const auto& bad : bad_paths) {
        // download_product answers through a callback, so its answer is caught in a promise and
        // must arrive within ten seconds.
        std::promise<commands::CommandResult> downloaded;
        commands::download_product(ctx, "p", "http://127.0.0.1:9/f.bin", bad, std::nullopt,
                                   [&](commands::CommandResult r) { downloaded.set_value(r); });
        auto download = downloaded.get_future();
        ASSERT_EQ(download.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // The bad path is put in each place these commands take a path: the folder to remove, the
        // source and target of each move, the archive and its destination, and the download
        // folder.
        const commands::CommandResult answers[] = {
            commands::uninstall_product(ctx, bad, "docs"),
            commands::relocate_dir(ctx, bad, dir / "moved"),
            commands::relocate_dir(ctx, dir / "Apps/X", bad),
            commands::move_exe_to_dir(ctx, bad, dir / "T"),
            commands::move_exe_to_dir(ctx, dir / "Apps/X/app.exe", bad),
            commands::install_portable(ctx, dir / "a.zip", bad),
            commands::install_portable(ctx, bad + "/a.zip", dir / "Apps/P"),
            download.get(),
        };
        for (const auto& r : answers) {
            EXPECT_FALSE(r.success) << r.message;
            // Every refusal starts with the same prefix and says that nothing was changed.
            EXPECT_EQ(r.message.rfind("Путь отклонён: ", 0), 0u) << r.message;
            EXPECT_NE(r.message.find("ничего не изменено"), std::string::npos) << r.message;
        }
        EXPECT_EQ(tree_of(dir.path()), before) << answers[0].message;
    }
    EXPECT_EQ(test::read_file(docs + "/keep.txt"), "keep");
}

// relocate_dir and move_exe_to_dir move nothing that uninstall_product would refuse to remove.
TEST_F(Products, MovesOfTheHomeTheInstallRootOrARootAreRefused) {
    const std::string home = dir / "top/home";
    // The home sits two levels down, so its parent folder "top" can be tried as a source too.
    ctx = test::context_with({{"HOME", home}, {"XDG_STATE_HOME", dir / "state"}});
    test::write_file(home + "/Documents/letter.txt", "keep");
    test::write_file(home + "/KORVELIN/x/x.exe", "x");
    ASSERT_EQ(::symlink(home.c_str(), (dir / "link-to-home").c_str()), 0);
    // The home with and without a slash, the install root inside it, a folder that holds the home,
    // a link to the home and the file-system root are each refused.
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
        // Neither refused move may change anything in the tree.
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
    // not_moved and not_moved_exe are failures of the move itself, no_folder is a failure to make
    // the target's folders, and refused is a refusal by judgement.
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
    // In each case a folder on the way to the source or the target is swapped for a link just
    // before the move, and `theirs` makes it another user's link.
    const Case cases[] = {
        {false, "top/home/u/KORVELIN/x/u", "top/home/u/KORVELIN/x", "top/home", false, "moved", Answer::not_moved},
        {false, "shared/x/u", "shared/x", "top/home", true, "moved", Answer::not_moved},
        {false, "shared/x/u", "shared/x", "top/home", false, "moved", Answer::refused},
        {true, "top/home/u/KORVELIN/x/app.exe", "top/home/u/KORVELIN/x", "top/home/u/bin", false, "T", Answer::not_moved_exe},
        {true, "shared/x/app.exe", "shared/x", "top/home/u/bin", true, "T", Answer::not_moved_exe},
        {true, "shared/y/app.exe", "top/home/u/KORVELIN/t", "top/home/u/bin", false, "top/home/u/KORVELIN/t", Answer::no_folder},
        {true, "shared/y/app.exe", "shared/t", "top/home/u/bin", true, "shared/t/sub", Answer::no_folder},
    };
    // The error that each move meeting the swapped-in link gives instead of following it.
    const std::string loop = "Too many levels of symbolic links (os error 40)";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Each case starts in a fresh temporary folder, so one case's link cannot affect the next.
        TempDir dir;
        const auto at = [&](const char* relative) { return dir / relative; };
        const std::string home = at("top/home/u");
        auto ctx = test::context_with({{"HOME", home}, {"XDG_STATE_HOME", at("state")}});
        test::write_file(home + "/Documents/letter.txt", "keep");
        // These are the files the link could lead a move to, and each must keep its content.
        test::write_file(home + "/bin/app.exe", "victim");
        test::write_file(home + "/bin/uninstall.exe", "victim's uninstaller");
        test::write_file(c.exe ? at(c.source) : at(c.source) + "/f", "moved");
        // For program moves an uninstaller stands beside the source, because move_exe_to_dir takes
        // it along.
        if (c.exe) test::write_file(std::string(platform::parent_of(at(c.source))) + "/uninstall.exe", "un");
        // before_move runs after the command has judged its paths and before it moves, so the
        // judgement saw the real folder.
        ctx.before_move = [&] {
            if (test::path_exists(at(c.swapped)))
                ASSERT_EQ(std::rename(at(c.swapped).c_str(), (at(c.swapped) + "-old").c_str()), 0);
            test::make_dirs(std::string(platform::parent_of(at(c.swapped))));
            ASSERT_EQ(::symlink(at(c.target).c_str(), at(c.swapped).c_str()), 0);
            // lchown changes the owner of the link itself, not of what it leads to.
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
        // Nothing arrived at the "moved" target in any case.
        EXPECT_FALSE(test::path_exists(at("moved"))) << i;
    }
}

TEST_F(Products, AFifoWhereAFileIsExpectedIsRefusedWithoutWaiting) {
    std::signal(SIGPIPE, SIG_IGN);  // a released writer of the FIFO must not end the test
    const std::string refusal = "это не обычный файл (канал, сокет или устройство)";
    // A local HTTP server serves /x.exe, so the download gets as far as writing its file.
    test::LoopbackServer server;
    server.http().Get("/x.exe", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    server.start();
    test::NetHarness net;
    test::make_dirs(dir / "Desktop");
    test::write_zip(dir / "good.zip", {{"app.exe", "program"}});

    struct Case {
        const char* what;
        std::string fifo;
        std::function<std::string()> command;
        std::string answer;
    };
    // Each FIFO stands exactly where its command expects a regular file: a FIFO gives no version,
    // a FIFO shortcut is still removed, and the archive, extraction and download cases fail with
    // the refusal.
    const Case cases[] = {
        {"a program whose version is read", dir / "p/app.exe",
         [&] { return commands::get_installed_version(ctx, dir / "p", std::nullopt); }, ""},
        // uninstall_product reads its shortcuts through the same finder.
        {"a shortcut", dir / "Desktop/prod.desktop",
         [&] { return commands::remove_desktop_shortcuts(ctx, "prod", std::nullopt).message; },
         "Удалены ярлыки:\n" + dir / "Desktop/prod.desktop"},
        {"an archive", dir / "a.zip", [&] { return commands::install_portable(ctx, dir / "a.zip", dir / "a").message; },
         "Ошибка открытия архива: " + refusal},
        {"a file the archive extracts", dir / "g/app.exe",
         [&] { return commands::install_portable(ctx, dir / "good.zip", dir / "g").message; },
         "Ошибка создания файла " + dir / "g/app.exe: " + refusal},
        {"a download's file", dir / "dl/x.exe",
         [&] {
             // Waits up to 30 seconds for the download's callback, and no answer becomes a text
             // that matches no case.
             const auto r = test::await_answer<commands::CommandResult>(
                 [&](std::function<void(commands::CommandResult)> done) {
                     commands::download_product(net.ctx, "p", server.url("/x.exe"), dir / "dl", std::nullopt, done);
                 },
                 std::chrono::seconds(30));
             return r ? r->message : "<no answer>";
         },
         "Ошибка создания файла: " + refusal},
    };
    for (const auto& c : cases) {
        // The FIFO's folder is made first, since mkfifo needs its parent to exist.
        test::make_dirs(fs::path(c.fifo).parent_path().string());
        ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0) << c.what;
        EXPECT_EQ(answer_beside_fifo(c.fifo, c.command), c.answer) << c.what;
    }
    // Waits for the download's work in the network pool to finish before the harness and server
    // are destroyed.
    net.pool.wait_idle();
}
