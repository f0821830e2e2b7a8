// dir_size: the listed sizes of a tree, never through a link, and the exact total whatever the
// tree's shape, the reader's rights or the threads it can start.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "commands/product/dir_size.h"
#include "support/fs_temp.h"

using namespace korvelin;
using korvelin::test::TempDir;

// Only the two files inside d count, 1000 + 24 = 1024 bytes, and each link adds its own listed
// size. Neither the 1 MiB file reached through a link nor anything reached by the loop back to d
// is counted, and the folders themselves add nothing.
TEST(DirSize, CountsListedSizesAndNeverFollowsLinks) {
    TempDir dir;
    test::write_file(dir / "d/a", std::string(1000, 'a'));
    test::write_file(dir / "d/sub/b", std::string(24, 'b'));
    test::write_file(dir / "big/huge", std::string(1 << 20, 'h'));
    // If this link were followed, the walk would add the 1 MiB file in big.
    ASSERT_EQ(::symlink((dir / "big").c_str(), (dir / "d/sub/link").c_str()), 0);
    // This link points back up to d, so following it would walk the same tree again without end.
    ASSERT_EQ(::symlink((dir / "d").c_str(), (dir / "d/sub/up").c_str()), 0);
    // The listed size of a symbolic link is the length of the target path it stores, which here is
    // the string length of each joined path.
    const auto link_size = (dir / "big").size() + (dir / "d").size();
    EXPECT_EQ(commands::dir_size(dir / "d"), 1024 + link_size);
    // A folder that does not exist gives a total of 0 rather than an error.
    EXPECT_EQ(commands::dir_size(dir / "missing"), 0u);
}

namespace {

// dir_size as a user without rights to the folders made unreadable: root would list them anyway.
std::uint64_t dir_size_unprivileged(const std::string& folder) {
    // The pipe carries the child's 8-byte total back to the test process.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return 0;
    // The identity change happens in a forked child, so the test process keeps its own rights for
    // the later steps.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        // The ids change only when the test runs as root, because another user already lacks
        // rights to mode-0 folders. If the change fails, the child exits with 2 so that the status
        // check fails instead of the walk running with root's rights.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        const std::uint64_t total = commands::dir_size(folder);
        // _exit leaves the child without running the parent's exit handlers or gtest teardown.
        const bool written = ::write(pipe_fds[1], &total, sizeof total) == sizeof total;
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe_fds[1]);
    std::uint64_t total = 0;
    // A short or failed read leaves total at 0 and read false.
    const bool read = ::read(pipe_fds[0], &total, sizeof total) == sizeof total;
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The result counts only if the whole total arrived and the child ended normally with code 0.
    // Otherwise the expectation fails, and the caller's comparison sees whatever was read.
    EXPECT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return total;
}

}  // namespace

// The walk shares its folders among several threads; every tree shape gives the exact total.
TEST(DirSize, WideDeepLoopedAndUnreadableTreesGiveTheExactTotal) {
    TempDir dir;
    // The walking user must be able to enter the temporary folder to reach t at all.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::uint64_t expected = 0;
    // Every file added through this helper also adds its size to the expected total.
    const auto file = [&](const std::string& relative, std::size_t size) {
        test::write_file(dir / ("t/" + relative), std::string(size, 'x'));
        expected += size;
    };
    // Every link adds its target's string length: the link "..", for example, adds 2.
    const auto link = [&](const std::string& target, const std::string& relative) {
        ASSERT_EQ(::symlink(target.c_str(), (dir / ("t/" + relative)).c_str()), 0);
        expected += target.size();  // a link counts as its own listed size
    };
    // There are 60 folders of 6 subfolders each, so files are spread wide across many folders.
    // File wN/M holds N*7+M bytes: w3/2/f holds 23 bytes and w0/0/f is empty.
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 6; ++j)
            file(std::string("w").append(std::to_string(i)).append("/").append(std::to_string(j)).append("/f"),
                 i * 7 + j);
    // Forty nested levels, where level k holds a file of k+1 bytes, which adds 1+2+…+40 = 820
    // bytes.
    std::string deep = "deep";
    for (int level = 0; level < 40; ++level) {
        deep.append("/").append(std::to_string(level));
        file(deep + "/f", level + 1);
    }
    // These empty folders add nothing, but the walk must still visit and finish them.
    test::make_dirs(dir / "t/empty/a/b");
    // This 1 MiB lies outside t and could only be reached through the link w5/big.
    test::write_file(dir / "outside/big", std::string(1 << 20, 'b'));
    // From the deepest level, this link points to the top of t, which would make a loop if
    // followed.
    link(dir / "t", deep + "/to-top");
    link("..", "w3/0/up");
    link(dir / "outside", "w5/big");
    test::write_file(dir / "t/locked/hidden/f", std::string(5000, 'h'));  // not counted: unreadable
    test::write_file(dir / "t/w9/0/shut/f", std::string(300, 's'));       // likewise
    // Rights are taken away only after the files are written, because writing needs them. The
    // unprivileged walk then cannot list either folder.
    ASSERT_EQ(::chmod((dir / "t/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "t/w9/0/shut").c_str(), 0), 0);

    // The walk divides its work among threads, so one answer could depend on scheduling. Five
    // rounds give five chances for a total that varies.
    for (int round = 0; round < 5; ++round) EXPECT_EQ(dir_size_unprivileged(dir / "t"), expected) << round;
    ::chmod((dir / "t/locked").c_str(), 0755);
    ::chmod((dir / "t/w9/0/shut").c_str(), 0755);
    // With the rights restored, a walk in this process can also read the two hidden files.
    EXPECT_EQ(commands::dir_size(dir / "t"), expected + 5000 + 300);
}

TEST(DirSize, TheFolderSizeWalkGoesOnWhenNoHelperCanBeStarted) {
    // Changing to another user id needs root, so the test is skipped for other users.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to walk as another user";
    TempDir dir;
    const std::string downloads = dir / "KORVELIN/downloads";
    // There are 64 folders, each holding sub/f of 1000 bytes, so the exact total is 64000.
    for (int i = 0; i < 64; ++i)
        test::write_file(downloads + "/d" + std::to_string(i) + "/sub/f", std::string(1000, 'x'));
    // Every entry is made readable for uid 65534, so a lower total could come only from an
    // abandoned walk, never from missing rights.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    ::chmod(dir.path().c_str(), 0755);
    // The limits and the new identity apply only to the forked child.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As an unprivileged user allowed no process or thread besides this one.
        const rlimit one{1, 1};
        // The supplementary groups and the gid must be dropped while still root, because after
        // setuid the process no longer has that right. Exit 120 marks a failed setup, so it is not
        // mistaken for a wrong total.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::setrlimit(RLIMIT_NPROC, &one) != 0)
            ::_exit(120);
        // Exit 0 means the exact total and exit 1 a wrong one.
        try {
            ::_exit(commands::dir_size(downloads) == 64000 ? 0 : 1);
        } catch (...) {
            ::_exit(2);  // the walk gave up
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal is reported with its signal number and not read as an exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
