// ping_host: targets, status ranges and the 4-second limit.

#include <gtest/gtest.h>

#include <thread>

#include "commands/web_services/ping.h"
#include "support/http_harness.h"

using korvelin::Result;
using korvelin::test::NetHarness;

namespace {

Result<std::uint64_t> ping(NetHarness& h, std::optional<std::string> url) {
    auto r = korvelin::test::await_answer<Result<std::uint64_t>>([&](std::function<void(Result<std::uint64_t>)> done) {
        korvelin::commands::ping_host(h.ctx, url, done);
    });
    if (!r) return korvelin::fail("<no answer>");
    return *r;
}

class Ping : public ::testing::Test {
protected:
    void SetUp() override {
        // cpp-httplib routes HEAD to the GET handlers; anything but HEAD is refused here.
        server.http().Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.method != "HEAD") return void(res.status = 405);
            ++heads;
            res.status = std::stoi(req.matches[1]);
        });
        server.http().Get("/download/content.json", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.method == "HEAD") ++catalog_heads;
            res.status = req.method == "HEAD" ? 200 : 405;
        });
        server.http().Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.url("/status/200"), 301);
        });
        server.start();
    }
    korvelin::test::LoopbackServer server;
    std::atomic<int> heads{0}, catalog_heads{0};
};

TEST_F(Ping, StatusRanges) {
    NetHarness h;
    // Only 400 to 599 inclusive is unreachable: both edges of that range on either side.
    const struct {
        int status;
        bool reachable;
    } cases[] = {{200, true},  {204, true},  {304, true},  {302, true},  {399, true},
                 {400, false}, {404, false}, {503, false}, {599, false}, {600, true}};
    for (const auto& c : cases) {
        const auto r = ping(h, server.url("/status/" + std::to_string(c.status)));
        EXPECT_EQ(r.ok(), c.reachable) << c.status << ": " << (r ? "" : r.error());
    }
    auto r = ping(h, server.url("/status/404"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "HTTP status client error (404 Not Found) for url (" + server.url("/status/404") + ")");
    r = ping(h, server.url("/status/503"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(),
              "HTTP status server error (503 Service Unavailable) for url (" + server.url("/status/503") + ")");
    EXPECT_TRUE(ping(h, server.url("/moved")).ok());
}

TEST_F(Ping, TargetChoice) {
    {
        // No url, no variable: the built-in catalog address of the vendor origin.
        NetHarness h;
        h.ctx.vendor_origin = server.origin();
        EXPECT_TRUE(ping(h, std::nullopt).ok());
        EXPECT_EQ(catalog_heads, 1);
    }
    {
        // The variable is read at every call.
        std::string value = server.url("/status/404");
        NetHarness h;
        h.ctx.env.lookup = [&value](const std::string& name) -> std::optional<std::string> {
            if (name == "VITE_CONTENT_URL") return value;
            return std::nullopt;
        };
        EXPECT_FALSE(ping(h, std::nullopt).ok());
        value = server.url("/status/200");
        EXPECT_TRUE(ping(h, std::nullopt).ok());
        value = "";  // an empty value is probed as it is
        EXPECT_FALSE(ping(h, std::nullopt).ok());
        value = "\xFF\xFE";  // not Unicode: the built-in address
        h.ctx.vendor_origin = server.origin();
        EXPECT_TRUE(ping(h, std::nullopt).ok());
    }
    {
        // An empty url fails; it does not fall back to the variable.
        NetHarness h({{"VITE_CONTENT_URL", server.url("/status/200")}});
        const auto r = ping(h, std::string());
        EXPECT_FALSE(r.ok());
    }
}

TEST(PingLimit, AServerThatAnswersAfterFiveSecondsFailsAfterAboutFour) {
    korvelin::test::RawServer slow([](korvelin::test::RawConnection& c) {
        c.read_head();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    NetHarness h;
    const auto started = std::chrono::steady_clock::now();
    const auto r = ping(h, slow.url("/slow"));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
    EXPECT_GE(elapsed, std::chrono::milliseconds(3900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(4900));
}

TEST(PingFresh, EveryProbeOpensItsOwnConnection) {
    korvelin::test::RawServer server([](korvelin::test::RawConnection& c) {
        // Offers to keep the connection; the probe must still not reuse it.
        while (!c.read_head().empty()) c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
    });
    NetHarness h;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ping(h, server.url("/p")).ok());
    EXPECT_EQ(server.accepted(), 3);
}

}  // namespace
