// dir_size: the listed sizes of a tree, never through a link, and the exact total whatever the
// tree's shape, the reader's rights or the threads it can start.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/folders/dir_size.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/fs_temp.h"

using namespace korvelin;
using korvelin::test::TempDir;

TEST(DirSize, CountsListedSizesAndNeverFollowsLinks) {
    TempDir dir;
    test::write_file(dir / "d/a", std::string(1000, 'a'));
    test::write_file(dir / "d/sub/b", std::string(24, 'b'));
    test::write_file(dir / "big/huge", std::string(1 << 20, 'h'));
    ASSERT_EQ(::symlink((dir / "big").c_str(), (dir / "d/sub/link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "d").c_str(), (dir / "d/sub/up").c_str()), 0);
    const auto link_size = (dir / "big").size() + (dir / "d").size();
    EXPECT_EQ(commands::dir_size(dir / "d"), 1024 + link_size);
    EXPECT_EQ(commands::dir_size(dir / "missing"), 0u);
}

namespace {

// dir_size as a user without rights to the folders made unreadable: root would list them anyway.
std::uint64_t dir_size_unprivileged(const std::string& folder) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        const std::uint64_t total = commands::dir_size(folder);
        const bool written = ::write(pipe_fds[1], &total, sizeof total) == sizeof total;
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe_fds[1]);
    std::uint64_t total = 0;
    const bool read = ::read(pipe_fds[0], &total, sizeof total) == sizeof total;
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return total;
}

}  // namespace

// The walk shares its folders among several threads; every tree shape gives the exact total.
TEST(DirSize, WideDeepLoopedAndUnreadableTreesGiveTheExactTotal) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::uint64_t expected = 0;
    const auto file = [&](const std::string& relative, std::size_t size) {
        test::write_file(dir / ("t/" + relative), std::string(size, 'x'));
        expected += size;
    };
    const auto link = [&](const std::string& target, const std::string& relative) {
        ASSERT_EQ(::symlink(target.c_str(), (dir / ("t/" + relative)).c_str()), 0);
        expected += target.size();  // a link counts as its own listed size
    };
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 6; ++j)
            file(std::string("w").append(std::to_string(i)).append("/").append(std::to_string(j)).append("/f"),
                 i * 7 + j);
    std::string deep = "deep";
    for (int level = 0; level < 40; ++level) {
        deep.append("/").append(std::to_string(level));
        file(deep + "/f", level + 1);
    }
    test::make_dirs(dir / "t/empty/a/b");
    test::write_file(dir / "outside/big", std::string(1 << 20, 'b'));
    link(dir / "t", deep + "/to-top");
    link("..", "w3/0/up");
    link(dir / "outside", "w5/big");
    test::write_file(dir / "t/locked/hidden/f", std::string(5000, 'h'));  // not counted: unreadable
    test::write_file(dir / "t/w9/0/shut/f", std::string(300, 's'));       // likewise
    ASSERT_EQ(::chmod((dir / "t/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "t/w9/0/shut").c_str(), 0), 0);

    for (int round = 0; round < 5; ++round) EXPECT_EQ(dir_size_unprivileged(dir / "t"), expected) << round;
    ::chmod((dir / "t/locked").c_str(), 0755);
    ::chmod((dir / "t/w9/0/shut").c_str(), 0755);
    EXPECT_EQ(commands::dir_size(dir / "t"), expected + 5000 + 300);
}

namespace {

// Makes `levels` folders named `name` one in another below `top`, each holding a file of one byte
// and the deepest one also `last_size` bytes more, through descriptors: such paths are longer than
// the system takes in one call. Gives the bytes written, or none when the tree could not be made.
std::optional<std::uint64_t> deep_tree(const std::string& top, int levels, const std::string& name,
                                       std::size_t last_size) {
    int at = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::uint64_t written = 0;
    for (int level = 0; at >= 0 && level < levels; ++level) {
        const int next = ::mkdirat(at, name.c_str(), 0755) == 0
                             ? ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(at);
        at = next;
        if (at < 0) break;
        const std::string bytes(level + 1 == levels ? last_size + 1 : 1, 'x');
        const int file = ::openat(at, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const bool whole = file >= 0 && ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (file >= 0) ::close(file);
        if (!whole) {
            ::close(at);
            return std::nullopt;
        }
        written += bytes.size();
    }
    if (at < 0) return std::nullopt;
    ::close(at);
    return written;
}

}  // namespace

// A file thousands of levels down, far beyond the longest path the system takes, counts too, with
// the stack and the open files of a small process.
TEST(DirSize, FilesAtAnyDepthCountWithAFewFilesOpenAndASmallStack) {
    TempDir dir;
    test::make_dirs(dir / "t");
    const auto written = deep_tree(dir / "t", 3000, "level", 70000);
    ASSERT_TRUE(written.has_value());
    ASSERT_GT((dir / "t").size() + 3000 * 6, std::size_t{PATH_MAX} * 4);
    const std::string answer = test::in_child_process([&] {
        const rlimit stack{256 << 10, 256 << 10}, files{64, 64};
        if (::setrlimit(RLIMIT_STACK, &stack) != 0 || ::setrlimit(RLIMIT_NOFILE, &files) != 0)
            return std::string("<cannot set the limits>");
        return std::to_string(commands::dir_size(dir / "t"));
    });
    EXPECT_EQ(answer, std::to_string(*written));
    // The tree is removed the same way it was made: deeper than any path.
    ASSERT_TRUE(platform::remove_tree(dir / "t", "").ok());
}

TEST(DirSize, TheFolderSizeWalkGoesOnWhenNoHelperCanBeStarted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to walk as another user";
    TempDir dir;
    const std::string downloads = dir / "KORVELIN/downloads";
    for (int i = 0; i < 64; ++i)
        test::write_file(downloads + "/d" + std::to_string(i) + "/sub/f", std::string(1000, 'x'));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    ::chmod(dir.path().c_str(), 0755);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As an unprivileged user allowed no process or thread besides this one.
        const rlimit one{1, 1};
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
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
