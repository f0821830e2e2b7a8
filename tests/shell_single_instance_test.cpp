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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "shell/single_instance.h"

using namespace korvelin::shell;

namespace {

// Appends the process id so that test binaries running side by side do not share a channel. For
// example, tag "slow" in process 4242 gives "korvelin-test/slow/4242".
std::string unique_channel(const char* tag) {
    return "korvelin-test/" + std::string(tag) + "/" + std::to_string(::getpid());
}

// Builds a Linux abstract socket address: a leading NUL in sun_path, then the name with no
// terminator.
sockaddr_un abstract_address(const std::string& channel, socklen_t& length) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    addr.sun_path[0] = '\0';
    std::memcpy(addr.sun_path + 1, channel.data(), channel.size());
    // The length counts only the family field, the NUL and the name, because trailing zero bytes
    // would form a different abstract name. A 20-byte name gives 2 + 1 + 20 = 23.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + channel.size());
    return addr;
}

constexpr uid_t kOtherUser = 65534;  // nobody

/// Runs `body` in a child process under another user id; only system calls in there.
pid_t as_other_user(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Supplementary groups go first, then the group id, then the user id, because once setuid
        // has run the child may no longer change its groups. Exit status 3 marks a failed switch.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(3);
        ::alarm(10);  // never outlives the test
        // Runs in the forked copy, so whatever `body` changes stays in the child.
        body();
        ::_exit(0);
    }
    // The parent gets the child's pid, or -1 when fork failed; callers check this with ASSERT_GT.
    return pid;
}

int wait_child(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code when the child exited, or -1 when a signal ended it, such as the test's
    // SIGKILL or the alarm.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls up to 500 times with 10 ms sleeps, about five seconds in all. Each round it drains every
// pending event of the default main context so its sources can run. When time runs out it returns
// silently and leaves the check to the caller.
void spin_until(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        g_usleep(10000);
    }
}

}  // namespace

TEST(SingleInstance, SecondStartHandsOverItsFolderAndArguments) {
    const auto channel = unique_channel("handover");
    SingleInstanceGuard first(channel);
    std::optional<SecondInstanceNotice> got;
    // The first acquire on a free channel becomes primary and keeps the callback for notices from
    // later starts.
    ASSERT_EQ(first.acquire({{"launcher"}, "/"}, [&](SecondInstanceNotice n) { got = std::move(n); }),
              SingleInstanceGuard::Outcome::primary);

    SingleInstanceGuard second(channel);
    // The later start passes no callback; handed_over means it delivered its arguments and folder
    // to the first.
    EXPECT_EQ(second.acquire({{"launcher", "--x", "ю"}, "/tmp/elsewhere"}, {}),
              SingleInstanceGuard::Outcome::handed_over);
    // The notice reaches the callback only while the main context is iterated, hence the spin.
    spin_until([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->cwd, "/tmp/elsewhere");
    // The non-ASCII argument checks that its bytes come through unchanged.
    EXPECT_EQ(got->args, (std::vector<std::string>{"launcher", "--x", "ю"}));
}

TEST(SingleInstance, AChannelThatRefusesLetsTheStartGoOn) {
    // Someone holds the name but never listens: connecting is refused and binding fails.
    const auto channel = unique_channel("stale");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    addr.sun_path[0] = '\0';
    std::memcpy(addr.sun_path + 1, channel.data(), channel.size());
    // A socket bound to the name that never listens: connecting to it is refused and a second bind
    // fails, so the guard can neither hand over nor become primary.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + channel.size())),
              0);
    SingleInstanceGuard start(channel);
    // unguarded: the start goes on without single-instance protection.
    EXPECT_EQ(start.acquire({{"launcher"}, "/"}, {}), SingleInstanceGuard::Outcome::unguarded);
    ::close(fd);
}

TEST(SingleInstance, NoticeCoding) {
    SecondInstanceNotice n;
    // A round trip that includes an argument with a space and an empty argument.
    ASSERT_TRUE(decode_notice(encode_notice({{"a", "b c", ""}, "/d"}), n));
    EXPECT_EQ(n.args, (std::vector<std::string>{"a", "b c", ""}));
    EXPECT_EQ(n.cwd, "/d");
    EXPECT_FALSE(decode_notice("", n));
    // A cwd of the wrong type is rejected, as is empty text.
    EXPECT_FALSE(decode_notice("{\"cwd\":1}", n));
    // Channel names differ per user and per profile.
    EXPECT_NE(instance_channel_name("ru.korvelin.launcher", 0, "/a"), instance_channel_name("ru.korvelin.launcher", 1, "/a"));
    EXPECT_NE(instance_channel_name("ru.korvelin.launcher", 0, "/a"), instance_channel_name("ru.korvelin.launcher", 0, "/b"));
}

TEST(SingleInstance, AListenerOfAnotherUserIsNoInstanceOfOurs) {
    // Changing to another user id needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    const auto channel = unique_channel("other-listener");
    socklen_t length = 0;
    const sockaddr_un addr = abstract_address(channel, length);
    // `ready` tells the parent that the stranger listens. `heard` carries 'h' when the stranger
    // read bytes from a connection and 'n' otherwise.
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
    // Because the write ends were closed first, this read returns 0 instead of blocking if the
    // child exits without writing.
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the other user's listener did not start";

    SingleInstanceGuard start(channel);
    // Not handed over: the start goes on as an ordinary instance and tells the stranger nothing.
    EXPECT_EQ(start.acquire({{"launcher", "--secret"}, "/home/me"}, {}), SingleInstanceGuard::Outcome::unguarded);
    // Returns only once the stranger's accept and read have ended. Should they never end, the
    // child's alarm ends it, no byte arrives and the assertion fails.
    ASSERT_EQ(::read(heard[0], &c, 1), 1);
    EXPECT_EQ(c, 'n') << "the other user's process received the hand-over";
    ::kill(pid, SIGKILL);
    // SIGKILL ends the pause, and waiting reaps the child.
    wait_child(pid);
    ::close(ready[0]);
    ::close(heard[0]);
}

TEST(SingleInstance, AStartOfAnotherUserIsNotHeard) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    const auto channel = unique_channel("other-start");
    SingleInstanceGuard first(channel);
    std::vector<SecondInstanceNotice> got;
    ASSERT_EQ(first.acquire({{"launcher"}, "/"}, [&](SecondInstanceNotice n) { got.push_back(std::move(n)); }),
              SingleInstanceGuard::Outcome::primary);

    socklen_t length = 0;
    const sockaddr_un addr = abstract_address(channel, length);
    // Encoded in the parent so that the child only makes system calls, as as_other_user requires.
    const std::string notice = encode_notice({{"launcher"}, "/from/stranger"});
    const pid_t pid = as_other_user([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) ::_exit(4);
        ::write(fd, notice.data(), notice.size());
        ::close(fd);
    });
    ASSERT_GT(pid, 0);
    // Exit status 4 from the child means the stranger could not connect to the primary at all.
    ASSERT_EQ(wait_child(pid), 0) << "the other user could not connect";

    // Our own later start is heard, the stranger's (which came first) is not.
    SingleInstanceGuard second(channel);
    EXPECT_EQ(second.acquire({{"launcher"}, "/from/me"}, {}), SingleInstanceGuard::Outcome::handed_over);
    spin_until([&] { return !got.empty() && got.back().cwd == "/from/me"; });
    // After our own notice has arrived, this count shows that nothing else was delivered, the
    // stranger's notice included.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cwd, "/from/me");
}

TEST(SingleInstance, ASlowPeerDoesNotHoldTheLoop) {
    const auto channel = unique_channel("slow");
    SingleInstanceGuard first(channel);
    std::vector<SecondInstanceNotice> got;
    ASSERT_EQ(first.acquire({{"launcher"}, "/"}, [&](SecondInstanceNotice n) { got.push_back(std::move(n)); }),
              SingleInstanceGuard::Outcome::primary);

    // A peer that sends one byte now and then and never ends its notice.
    std::atomic<bool> stop{false}, dripping{true};
    // Sends "{" every 50 ms for at most six seconds, or until `stop` is set. MSG_NOSIGNAL turns a
    // closed peer into a send error that ends the loop instead of a SIGPIPE.
    std::thread dripper([&] {
        socklen_t length = 0;
        const sockaddr_un addr = abstract_address(channel, length);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
            while (!stop && std::chrono::steady_clock::now() < until) {
                if (::send(fd, "{", 1, MSG_NOSIGNAL) != 1) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (fd >= 0) ::close(fd);
        // Cleared once the slow peer has gone away.
        dripping = false;
    });
    // Gives the slow connection time to be accepted before the real hand-over.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the dripper connects first

    SingleInstanceGuard second(channel);
    EXPECT_EQ(second.acquire({{"launcher"}, "/from/me"}, {}), SingleInstanceGuard::Outcome::handed_over);
    const auto heard = [&] {
        return std::any_of(got.begin(), got.end(), [](const auto& n) { return n.cwd == "/from/me"; });
    };
    spin_until(heard);
    // Sampled before `stop` is set, so it is true only if the notice arrived while the slow peer
    // was still connected.
    const bool heard_while_dripping = heard() && dripping;
    stop = true;
    dripper.join();
    EXPECT_TRUE(heard());
    EXPECT_TRUE(heard_while_dripping) << "the hand-over was read only after the slow peer went away";
}
