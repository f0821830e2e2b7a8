// Single instance: a later start hands over, and an unusable channel lets a start go on.

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "shell/single_instance.h"

using namespace korvelin::shell;

namespace {

std::string unique_channel(const char* tag) {
    return "korvelin-test/" + std::string(tag) + "/" + std::to_string(::getpid());
}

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

TEST(SingleInstance, AChannelThatRefusesLetsTheStartGoOn) {
    // Someone holds the name but never listens: connecting is refused and binding fails.
    const auto channel = unique_channel("stale");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    addr.sun_path[0] = '\0';
    std::memcpy(addr.sun_path + 1, channel.data(), channel.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + channel.size())),
              0);
    SingleInstanceGuard start(channel);
    EXPECT_EQ(start.acquire({{"launcher"}, "/"}, {}), SingleInstanceGuard::Outcome::unguarded);
    ::close(fd);
}

TEST(SingleInstance, NoticeCoding) {
    SecondInstanceNotice n;
    ASSERT_TRUE(decode_notice(encode_notice({{"a", "b c", ""}, "/d"}), n));
    EXPECT_EQ(n.args, (std::vector<std::string>{"a", "b c", ""}));
    EXPECT_EQ(n.cwd, "/d");
    EXPECT_FALSE(decode_notice("", n));
    EXPECT_FALSE(decode_notice("{\"cwd\":1}", n));
    // Channel names differ per user and per profile.
    EXPECT_NE(instance_channel_name("ru.korvelin.launcher", 0, "/a"), instance_channel_name("ru.korvelin.launcher", 1, "/a"));
    EXPECT_NE(instance_channel_name("ru.korvelin.launcher", 0, "/a"), instance_channel_name("ru.korvelin.launcher", 0, "/b"));
}
