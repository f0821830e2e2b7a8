// The local channel on Windows (a named pipe served beside the message loop), the peer checks
// by user SID, the first-instance rule, and the thread with its own stack.
//
// Wine's limits: every process of a prefix runs with one SID, so a peer of another user is
// shown by the check itself against a SID that is not ours; and Wine does not enforce
// FILE_FLAG_FIRST_PIPE_INSTANCE, so there a second creator meets only the limit of one
// instance that the pipe is also made with.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/local_channel.h"
#include "platform/own_thread.h"
#include "platform/win32/pipe_channel.h"
#include "platform/win32/pipe_peer.h"
#include "support/windows_test.h"

namespace korvelin {
namespace {

using namespace std::chrono_literals;
using platform::ChannelListener;
using platform::ChannelSend;

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return done();
}

platform::win32::Sid sid_of(WELL_KNOWN_SID_TYPE type) {
    platform::win32::Sid sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &size));
    sid.resize(size);
    return sid;
}

// A channel path of its own for each test, as the single-instance guard makes them.
std::string channel_path(const wintest::TempDir& dir, const std::string& name) {
    return dir / (name + "-" + std::to_string(GetCurrentProcessId()) + ".sock");
}

struct Heard {
    std::vector<std::string> messages;
    DWORD thread = 0;  // the thread that heard the last one
};

std::optional<ChannelListener> listen(const std::string& path, Heard& heard,
                                      platform::ChannelReadLimits limits = {1 << 20, 2000ms}) {
    auto listener = ChannelListener::open(path, limits, [&heard](std::string message) {
        heard.messages.push_back(std::move(message));
        heard.thread = GetCurrentThreadId();
    });
    EXPECT_TRUE(listener.ok()) << (listener.ok() ? "" : listener.error());
    if (!listener.ok()) return std::nullopt;
    return std::move(listener).value();
}

TEST(LocalChannel, SendersOfThisUserAreHeardOnTheListeningThreadInTurn) {
    wintest::TempDir dir;
    const std::string path = channel_path(dir, "turns");
    Heard heard;
    auto listener = listen(path, heard);
    ASSERT_TRUE(listener);

    // Senders from other threads while this one keeps its loop: each message arrives whole,
    // large ones too, and one sender waits while the single instance serves another.
    const std::string large(300 * 1024, 'x');
    std::vector<ChannelSend> sent(3);
    std::thread a([&] { sent[0] = platform::send_over_channel(path, "{\"cwd\":\"C:\\\\Игры\"}", 5s); });
    std::thread b([&] { sent[1] = platform::send_over_channel(path, large, 5s); });
    std::thread c([&] { sent[2] = platform::send_over_channel(path, "", 5s); });
    const bool all = pump_until([&] { return heard.messages.size() == 3; }, 20s);
    a.join();
    b.join();
    c.join();
    ASSERT_TRUE(all);
    for (const auto outcome : sent) EXPECT_EQ(outcome, ChannelSend::taken);
    EXPECT_EQ(heard.thread, GetCurrentThreadId());
    std::sort(heard.messages.begin(), heard.messages.end());
    EXPECT_EQ(heard.messages[0], "");
    EXPECT_EQ(heard.messages[1], large);
    EXPECT_EQ(heard.messages[2], "{\"cwd\":\"C:\\\\Игры\"}");
}

TEST(LocalChannel, NobodyListensWhereNoPipeWasMadeOrAfterItsListenerWent) {
    wintest::TempDir dir;
    const std::string path = channel_path(dir, "gone");
    EXPECT_EQ(platform::send_over_channel(path, "x", 1s), ChannelSend::nobody_listens);
    {
        Heard heard;
        auto listener = listen(path, heard);
        ASSERT_TRUE(listener);
    }
    EXPECT_EQ(platform::send_over_channel(path, "x", 1s), ChannelSend::nobody_listens);
}

TEST(LocalChannel, ASecondCreatorOfTheSameChannelIsRefused) {
    wintest::TempDir dir;
    const std::string path = channel_path(dir, "first");
    Heard heard;
    auto first = listen(path, heard);
    ASSERT_TRUE(first);
    auto second = ChannelListener::open(path, {1024, 1000ms}, [](std::string) {});
    EXPECT_FALSE(second.ok());
    // The first still serves.
    std::thread sender([&] { platform::send_over_channel(path, "still here", 5s); });
    EXPECT_TRUE(pump_until([&] { return heard.messages.size() == 1; }));
    sender.join();
}

TEST(LocalChannel, ASilentSenderNeverHoldsTheLoopAndEndsAtTheTimeLimit) {
    wintest::TempDir dir;
    const std::string path = channel_path(dir, "silent");
    Heard heard;
    auto listener = listen(path, heard, {1 << 20, 500ms});
    ASSERT_TRUE(listener);
    // A sender that connects, writes a little and then nothing, holding its end open.
    HANDLE pipe = CreateFileW(platform::win32::channel_pipe_name(path).c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(pipe, "part", 4, &written, nullptr));
    // Meanwhile this thread's messages keep flowing.
    std::atomic<bool> posted{false};
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0);
    pump_until([&] {
        MSG m;
        if (PeekMessageW(&m, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE)) posted = true;
        return posted.load();
    });
    EXPECT_TRUE(posted);
    EXPECT_TRUE(pump_until([&] { return heard.messages.size() == 1; }));
    EXPECT_EQ(heard.messages.at(0), "part");
    CloseHandle(pipe);
}

TEST(LocalChannel, OnlyAPeerOfTheSameUserCounts) {
    // Wine runs every process as one user: the check is shown against a SID that is not ours.
    const auto own = platform::win32::own_user();
    ASSERT_TRUE(own);
    const auto system = sid_of(WinLocalSystemSid);
    const auto everyone = sid_of(WinWorldSid);
    EXPECT_TRUE(platform::win32::process_runs_as(GetCurrentProcessId(), *own));
    EXPECT_FALSE(platform::win32::process_runs_as(GetCurrentProcessId(), system));
    EXPECT_FALSE(platform::win32::process_runs_as(GetCurrentProcessId(), everyone));
    EXPECT_FALSE(platform::win32::process_runs_as(GetCurrentProcessId(), {}));
    EXPECT_FALSE(platform::win32::process_runs_as(0xFFFFFFF0u, *own)) << "no such process";

    // A listener that runs as another user than the one the sender expects is sent nothing.
    wintest::TempDir dir;
    const std::string path = channel_path(dir, "foreign");
    Heard heard;
    auto listener = listen(path, heard, {1024, 500ms});
    ASSERT_TRUE(listener);
    ChannelSend outcome = ChannelSend::taken;
    std::thread sender([&] {
        outcome = platform::win32::send_over_pipe(platform::win32::channel_pipe_name(path), "secret", 2s, system);
    });
    pump_until([&] { return false; }, 1500ms);
    sender.join();
    EXPECT_EQ(outcome, ChannelSend::foreign_listener);
    EXPECT_TRUE(heard.messages.empty() || heard.messages.at(0).empty());
}

TEST(LocalChannel, ThePipeIsNamedFromTheChannelAndTheLogonSession) {
    const auto logon = platform::win32::logon_session_id();
    ASSERT_TRUE(logon);
    const std::wstring name = platform::win32::channel_pipe_name("C:\\users\\me\\run\\ru.korvelin.launcher-42.sock");
    EXPECT_EQ(name, L"\\\\.\\pipe\\ru.korvelin.launcher-42-" + wintest::wide(*logon));
    EXPECT_NE(name, platform::win32::channel_pipe_name("C:\\users\\me\\run\\ru.korvelin.launcher-43.sock"));
}

TEST(OwnThread, WorkGetsTheStackItAskedFor) {
    // Deeper than the 1 MiB a thread gets by default here.
    std::size_t used = 0;
    const auto ran = platform::run_on_own_thread(8 * 1024 * 1024, [&] {
        volatile char block[6 * 1024 * 1024];
        block[0] = 1;
        block[sizeof block - 1] = 2;
        used = sizeof block + block[0] - 1;
    });
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(used, 6u * 1024 * 1024);
}

}  // namespace
}  // namespace korvelin
