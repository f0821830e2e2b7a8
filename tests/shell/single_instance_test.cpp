// Single instance: a later start hands over, and an unusable channel lets a start go on.

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "platform/runtime_folder.h"
#include "shell/single_instance.h"
#include "support/fs_temp.h"

using namespace korvelin;
using namespace korvelin::shell;

namespace {

namespace fs = std::filesystem;
using korvelin::test::TempDir;

/// A channel in `folder` (a private one unless a test opens it to others).
std::string channel_in(const TempDir& folder, const char* tag) { return folder / (std::string(tag) + ".sock"); }

sockaddr_un path_address(const std::string& channel, socklen_t& length) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, channel.data(), channel.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + channel.size() + 1);
    return addr;
}

/// A socket bound at `channel` and left without a listener, as an instance that ended leaves it.
void leave_stale_socket(const std::string& channel) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    socklen_t length = 0;
    const sockaddr_un addr = path_address(channel, length);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length), 0);
    ::close(fd);
}

constexpr uid_t kOtherUser = 65534;  // nobody

/// Runs `body` in a child process under another user id; only system calls in there.
pid_t as_other_user(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(3);
        ::alarm(10);  // never outlives the test
        body();
        ::_exit(0);
    }
    return pid;
}

int wait_child(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void spin_until(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(10000);
    }
}

/// A folder that another user can enter and write in: only for the peer checks, which must
/// hold even where the folder lets a stranger through.
void open_to_everyone(const TempDir& folder) { ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0); }

}  // namespace

TEST(SingleInstance, SecondStartHandsOverItsFolderAndArguments) {
    const TempDir folder;
    const auto channel = channel_in(folder, "handover");
    SingleInstanceGuard first(channel);
    std::optional<SecondInstanceNotice> got;
    ASSERT_EQ(first.acquire({{"launcher"}, "/"}, [&](SecondInstanceNotice n) { got = std::move(n); }),
              SingleInstanceGuard::Outcome::primary);

    SingleInstanceGuard second(channel);
    EXPECT_EQ(second.acquire({{"launcher", "--x", "ю"}, "/tmp/elsewhere"}, {}),
              SingleInstanceGuard::Outcome::handed_over);
    spin_until([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->cwd, "/tmp/elsewhere");
    EXPECT_EQ(got->args, (std::vector<std::string>{"launcher", "--x", "ю"}));
}

TEST(SingleInstance, AStaleSocketIsTakenOverAndAnUnusableChannelLetsTheStartGoOn) {
    const TempDir folder;
    // An instance that ended left its socket behind: the next start serves in its place.
    const auto stale = channel_in(folder, "stale");
    leave_stale_socket(stale);
    {
        SingleInstanceGuard first(stale);
        std::optional<SecondInstanceNotice> got;
        ASSERT_EQ(first.acquire({{"launcher"}, "/"}, [&](SecondInstanceNotice n) { got = std::move(n); }),
                  SingleInstanceGuard::Outcome::primary);
        SingleInstanceGuard second(stale);
        EXPECT_EQ(second.acquire({{"launcher"}, "/from/me"}, {}), SingleInstanceGuard::Outcome::handed_over);
        spin_until([&] { return got.has_value(); });
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->cwd, "/from/me");
    }
    EXPECT_FALSE(test::path_exists(stale)) << "the instance that ended left its socket behind";

    // A socket that does not answer while its lock is held: an instance that is still starting,
    // or one that hangs. It is left alone and this start goes on.
    const auto silent = channel_in(folder, "silent");
    leave_stale_socket(silent);
    auto held = platform::FileLock::try_take(silent + ".lock");
    ASSERT_TRUE(held) << held.error();
    SingleInstanceGuard start(silent);
    EXPECT_EQ(start.acquire({{"launcher"}, "/"}, {}), SingleInstanceGuard::Outcome::unguarded);
    EXPECT_TRUE(test::path_exists(silent));

    // No private folder could be had: no channel at all.
    SingleInstanceGuard none{std::string()};
    EXPECT_EQ(none.acquire({{"launcher"}, "/"}, {}), SingleInstanceGuard::Outcome::unguarded);
}

TEST(SingleInstance, NoticeCoding) {
    SecondInstanceNotice n;
    ASSERT_TRUE(decode_notice(encode_notice({{"a", "b c", ""}, "/d"}), n));
    EXPECT_EQ(n.args, (std::vector<std::string>{"a", "b c", ""}));
    EXPECT_EQ(n.cwd, "/d");
    EXPECT_FALSE(decode_notice("", n));
    EXPECT_FALSE(decode_notice("{\"cwd\":1}", n));
    // Channels lie in the given folder and differ per profile.
    const auto a = instance_channel_path("/run/user/7", "ru.korvelin.launcher", "/a");
    EXPECT_TRUE(a.starts_with("/run/user/7/ru.korvelin.launcher-")) << a;
    EXPECT_NE(a, instance_channel_path("/run/user/7", "ru.korvelin.launcher", "/b"));
}

TEST(SingleInstance, ThePrivateFolderIsOursAndClosedToOthers) {
    const TempDir dir;  // made 0700 by its creator
    const auto fallback = dir / "cache/ru.korvelin.launcher/run";
    const auto folder = [&](std::map<std::string, std::string> vars) {
        vars.emplace("XDG_CACHE_HOME", dir / "cache");
        return platform::private_runtime_folder(Env::with_vars(std::move(vars)));
    };
    // The user's runtime folder when it is fit.
    test::make_dirs(dir / "run-ok");
    ASSERT_EQ(::chmod((dir / "run-ok").c_str(), 0700), 0);
    EXPECT_EQ(folder({{"XDG_RUNTIME_DIR", dir / "run-ok"}}).value(), dir / "run-ok");

    // Otherwise, and when it is unset, a folder of ours, made 0700.
    test::make_dirs(dir / "run-open");
    ASSERT_EQ(::chmod((dir / "run-open").c_str(), 0755), 0);
    fs::create_directory_symlink(dir / "run-ok", dir / "run-link");
    std::vector<std::map<std::string, std::string>> unfit = {{},
                                                             {{"XDG_RUNTIME_DIR", ""}},
                                                             {{"XDG_RUNTIME_DIR", "run-ok"}},  // relative
                                                             {{"XDG_RUNTIME_DIR", dir / "run-open"}},
                                                             {{"XDG_RUNTIME_DIR", dir / "run-link"}},
                                                             {{"XDG_RUNTIME_DIR", dir / "missing"}}};
    if (::geteuid() == 0) {
        test::make_dirs(dir / "run-theirs");
        ASSERT_EQ(::chmod((dir / "run-theirs").c_str(), 0700), 0);
        ASSERT_EQ(::chown((dir / "run-theirs").c_str(), kOtherUser, kOtherUser), 0);
        unfit.push_back({{"XDG_RUNTIME_DIR", dir / "run-theirs"}});
    }
    for (const auto& vars : unfit) {
        const auto got = folder(vars);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got.value(), fallback) << (vars.empty() ? "unset" : vars.begin()->second);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Our own folder is used only when it is fit: never opened up, followed or taken from another.
    const auto refused = [&](const char* why) {
        const auto got = folder({});
        EXPECT_FALSE(got) << why << ": " << got.value();
    };
    ASSERT_EQ(::chmod(fallback.c_str(), 0755), 0);
    refused("open to others");
    fs::remove(fallback);
    fs::create_directory_symlink(dir / "run-ok", fallback);
    refused("a link");
    fs::remove(fallback);
    if (::geteuid() == 0) {
        test::make_dirs(fallback);
        ASSERT_EQ(::chmod(fallback.c_str(), 0700), 0);
        ASSERT_EQ(::chown(fallback.c_str(), kOtherUser, kOtherUser), 0);
        refused("another user's");
    }
    EXPECT_FALSE(platform::private_runtime_folder(Env::with_vars({})));
}

// A socket's address holds at most 107 bytes of path. A deep home or runtime folder moves the
// channel to a short folder of ours; a path that does not fit is never cut to fit.
TEST(SingleInstance, ADeepFolderNeverGivesACutAddress) {
    const TempDir dir;
    const std::string deep = dir / (std::string(60, 'h') + "/" + std::string(40, 'r'));
    test::make_dirs(deep);
    ASSERT_EQ(::chmod(deep.c_str(), 0700), 0);
    test::make_dirs(dir / "t");
    const std::string ours = dir / ("t/korvelin-" + std::to_string(::geteuid()));
    const std::string name = instance_channel_name("ru.korvelin.launcher", "/profile");

    struct Case {
        const char* what;
        std::map<std::string, std::string> vars;
        std::string folder;
    };
    const Case cases[] = {
        {"a runtime folder that fits", {{"XDG_RUNTIME_DIR", dir / "t"}}, dir / "t"},
        {"a deep runtime folder", {{"XDG_RUNTIME_DIR", deep}, {"TMPDIR", dir / "t"}}, ours},
        {"a deep home", {{"HOME", deep}, {"TMPDIR", dir / "t"}}, ours},
    };
    ASSERT_EQ(::chmod((dir / "t").c_str(), 0700), 0);
    for (const auto& c : cases) {
        const auto path = platform::channel_path(Env::with_vars(c.vars), name);
        ASSERT_TRUE(path) << c.what << ": " << path.error();
        EXPECT_EQ(path.value(), c.folder + "/" + name) << c.what;
        EXPECT_LE(path.value().size(), 107u) << c.what;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(ours.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The channel there works: a later start hands over.
    const auto env = Env::with_vars({{"HOME", deep}, {"TMPDIR", dir / "t"}});
    const std::string channel = instance_channel(env, "ru.korvelin.launcher", "/profile");
    SingleInstanceGuard first(channel);
    std::optional<SecondInstanceNotice> got;
    ASSERT_EQ(first.acquire({{"launcher"}, "/"}, [&](SecondInstanceNotice n) { got = std::move(n); }),
              SingleInstanceGuard::Outcome::primary);
    SingleInstanceGuard second(instance_channel(env, "ru.korvelin.launcher", "/profile"));
    EXPECT_EQ(second.acquire({{"launcher"}, "/from/deep"}, {}), SingleInstanceGuard::Outcome::handed_over);
    spin_until([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->cwd, "/from/deep");

    // Our short folder is used only when it is fit, as the runtime folder of ours is.
    const std::string other = dir / "u";
    const std::string other_ours = other + "/korvelin-" + std::to_string(::geteuid());
    test::make_dirs(other_ours);
    ASSERT_EQ(::chmod(other_ours.c_str(), 0755), 0);
    EXPECT_FALSE(platform::channel_path(Env::with_vars({{"HOME", deep}, {"TMPDIR", other}}), name));
    fs::remove(other_ours);
    fs::create_directory_symlink(dir / "t", other_ours);
    EXPECT_FALSE(platform::channel_path(Env::with_vars({{"HOME", deep}, {"TMPDIR", other}}), name));

    // A guard given a path too long for an address binds nothing, cut or whole.
    const std::string too_long = deep + "/" + name;
    ASSERT_GT(too_long.size(), 107u);
    SingleInstanceGuard cut(too_long);
    EXPECT_EQ(cut.acquire({{"launcher"}, "/"}, {}), SingleInstanceGuard::Outcome::unguarded);
    EXPECT_FALSE(test::path_exists(too_long.substr(0, 107))) << "a socket was bound at the cut path";
}

TEST(SingleInstance, AnotherUserCannotTakeOurChannel) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    const TempDir dir;
    test::make_dirs(dir / "run");
    ASSERT_EQ(::chmod((dir / "run").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // the way to it is open, as /run/user is
    const auto folder = platform::private_runtime_folder(Env::with_vars({{"XDG_RUNTIME_DIR", dir / "run"}}));
    ASSERT_TRUE(folder) << folder.error();
    const auto channel = instance_channel_path(folder.value(), "ru.korvelin.launcher", dir / "profile");

    // The stranger comes first and tries to take the name, and to leave something in its place.
    const pid_t pid = as_other_user([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        socklen_t length = 0;
        const sockaddr_un addr = path_address(channel, length);
        if (fd < 0) ::_exit(4);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) ::_exit(5);
        if (::open((channel + ".lock").c_str(), O_RDWR | O_CREAT, 0666) >= 0) ::_exit(6);
        ::_exit(0);
    });
    ASSERT_GT(pid, 0);
    ASSERT_EQ(wait_child(pid), 0) << "the other user could reach into our channel's folder";

    SingleInstanceGuard first(channel);
    std::optional<SecondInstanceNotice> got;
    ASSERT_EQ(first.acquire({{"launcher"}, "/"}, [&](SecondInstanceNotice n) { got = std::move(n); }),
              SingleInstanceGuard::Outcome::primary);
    SingleInstanceGuard second(channel);
    EXPECT_EQ(second.acquire({{"launcher"}, "/from/me"}, {}), SingleInstanceGuard::Outcome::handed_over);
    spin_until([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->cwd, "/from/me");
}

TEST(SingleInstance, AListenerOfAnotherUserIsNoInstanceOfOurs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    const TempDir folder;
    open_to_everyone(folder);
    const auto channel = channel_in(folder, "other-listener");
    socklen_t length = 0;
    const sockaddr_un addr = path_address(channel, length);
    int ready[2], heard[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(heard), 0);
    const pid_t pid = as_other_user([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || ::listen(fd, 4) != 0)
            ::_exit(4);
        ::write(ready[1], "r", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        char buf[256];
        ::write(heard[1], peer >= 0 && ::read(peer, buf, sizeof buf) > 0 ? "h" : "n", 1);
        ::pause();  // keeps the name until the test ends it
    });
    ASSERT_GT(pid, 0);
    ::close(ready[1]);
    ::close(heard[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the other user's listener did not start";

    SingleInstanceGuard start(channel);
    // Not handed over: the start goes on as an ordinary instance and tells the stranger nothing.
    EXPECT_EQ(start.acquire({{"launcher", "--secret"}, "/home/me"}, {}), SingleInstanceGuard::Outcome::unguarded);
    ASSERT_EQ(::read(heard[0], &c, 1), 1);
    EXPECT_EQ(c, 'n') << "the other user's process received the hand-over";
    ::kill(pid, SIGKILL);
    wait_child(pid);
    ::close(ready[0]);
    ::close(heard[0]);
}

TEST(SingleInstance, AStartOfAnotherUserIsNotHeard) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    const TempDir folder;
    open_to_everyone(folder);
    const auto channel = channel_in(folder, "other-start");
    SingleInstanceGuard first(channel);
    std::vector<SecondInstanceNotice> got;
    ASSERT_EQ(first.acquire({{"launcher"}, "/"}, [&](SecondInstanceNotice n) { got.push_back(std::move(n)); }),
              SingleInstanceGuard::Outcome::primary);
    ASSERT_EQ(::chmod(channel.c_str(), 0777), 0);  // the stranger may connect

    socklen_t length = 0;
    const sockaddr_un addr = path_address(channel, length);
    const std::string notice = encode_notice({{"launcher"}, "/from/stranger"});
    const pid_t pid = as_other_user([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) ::_exit(4);
        ::write(fd, notice.data(), notice.size());
        ::close(fd);
    });
    ASSERT_GT(pid, 0);
    ASSERT_EQ(wait_child(pid), 0) << "the other user could not connect";

    // Our own later start is heard, the stranger's (which came first) is not.
    SingleInstanceGuard second(channel);
    EXPECT_EQ(second.acquire({{"launcher"}, "/from/me"}, {}), SingleInstanceGuard::Outcome::handed_over);
    spin_until([&] { return !got.empty() && got.back().cwd == "/from/me"; });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cwd, "/from/me");
}

TEST(SingleInstance, ASlowPeerDoesNotHoldTheLoop) {
    const TempDir folder;
    const auto channel = channel_in(folder, "slow");
    SingleInstanceGuard first(channel);
    std::vector<SecondInstanceNotice> got;
    ASSERT_EQ(first.acquire({{"launcher"}, "/"}, [&](SecondInstanceNotice n) { got.push_back(std::move(n)); }),
              SingleInstanceGuard::Outcome::primary);

    // A peer that sends one byte now and then and never ends its notice.
    std::atomic<bool> stop{false}, dripping{true};
    std::thread dripper([&] {
        socklen_t length = 0;
        const sockaddr_un addr = path_address(channel, length);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
            while (!stop && std::chrono::steady_clock::now() < until) {
                if (::send(fd, "{", 1, MSG_NOSIGNAL) != 1) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (fd >= 0) ::close(fd);
        dripping = false;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the dripper connects first

    SingleInstanceGuard second(channel);
    EXPECT_EQ(second.acquire({{"launcher"}, "/from/me"}, {}), SingleInstanceGuard::Outcome::handed_over);
    const auto heard = [&] {
        return std::any_of(got.begin(), got.end(), [](const auto& n) { return n.cwd == "/from/me"; });
    };
    spin_until(heard);
    const bool heard_while_dripping = heard() && dripping;
    stop = true;
    dripper.join();
    EXPECT_TRUE(heard());
    EXPECT_TRUE(heard_while_dripping) << "the hand-over was read only after the slow peer went away";
}
