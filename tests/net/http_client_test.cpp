// The HTTP client's common settings as a server on 127.0.0.1 sees them.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "commands/web_services/feedback.h"
#include "commands/web_services/fetch.h"
#include "commands/web_services/ping.h"
#include "commands/web_services/tracking.h"
#include "net/http_client.h"
#include "support/http_harness.h"

using korvelin::Env;
using korvelin::Result;
using korvelin::net::ResponseHead;
using korvelin::test::header_value;
using korvelin::test::RawConnection;
using korvelin::test::RawServer;

namespace {

// Turns the callback-style exchange into a value by waiting for the answer. A wait that yields
// nothing becomes a failure with the text "<no answer>", so callers need only check ok().
Result<ResponseHead> exchange(korvelin::net::Request request, const Env& env = Env::with_vars({})) {
    auto r = korvelin::test::await_answer<Result<ResponseHead>>([&](std::function<void(Result<ResponseHead>)> done) {
        korvelin::net::exchange(env, request, done);
    });
    if (!r) return korvelin::fail("<no answer>");
    return *r;
}

TEST(NetClient, RequestHeadsCarryOnlyTheCommonSettings) {
    std::mutex mutex;
    std::vector<std::string> heads;
    // The handler runs on the server's threads, so heads is touched only under the mutex.
    RawServer server([&](RawConnection& c) {
        auto head = c.read_head();
        // An empty header_value is treated as the header being absent, here and in the checks
        // below.
        if (header_value(head, "Content-Length") != "") {
            // Reads exactly Content-Length bytes, and MSG_WAITALL keeps recv from returning part
            // of the body. The body is appended to the head so the test can check that it follows
            // directly.
            std::string body(std::stoul(header_value(head, "Content-Length")), '\0');
            ::recv(c.fd(), body.data(), body.size(), MSG_WAITALL);
            head += body;
        }
        {
            std::lock_guard guard(mutex);
            heads.push_back(head);
        }
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    korvelin::net::Request get;
    get.url = server.url("/get");
    ASSERT_TRUE(exchange(get).ok());
    korvelin::net::Request post;
    post.method = korvelin::net::Method::post;
    post.url = server.url("/post");
    post.form = std::string(5000, 'x');  // long enough that a client might ask for 100-continue
    ASSERT_TRUE(exchange(post).ok());

    std::lock_guard guard(mutex);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(korvelin::test::request_line(heads[0]), "GET /get HTTP/1.1");
    EXPECT_EQ(korvelin::test::request_line(heads[1]), "POST /post HTTP/1.1");
    for (const auto& head : heads) {
        // Accept is the only expected header. A User-Agent, Accept-Encoding, Expect or
        // Proxy-Connection header in either request fails the test.
        EXPECT_EQ(header_value(head, "Accept"), "*/*");
        EXPECT_EQ(header_value(head, "User-Agent"), "");
        EXPECT_EQ(header_value(head, "Accept-Encoding"), "");
        EXPECT_EQ(header_value(head, "Expect"), "");
        EXPECT_EQ(header_value(head, "Proxy-Connection"), "");
    }
    EXPECT_EQ(header_value(heads[1], "Content-Type"), "application/x-www-form-urlencoded");
    // The 5000-byte body must arrive right after the head.
    EXPECT_TRUE(heads[1].ends_with(std::string(5000, 'x')));
}

TEST(NetClient, CompressedBodiesArriveAsSent) {
    korvelin::test::LoopbackServer server;
    server.http().Get("/z", [](const httplib::Request&, httplib::Response& res) {
        // The answer claims gzip encoding, but its bytes are not valid gzip data.
        res.set_header("Content-Encoding", "gzip");
        res.set_content(std::string("\x1f\x8b not really gzip", 18), "application/octet-stream");
    });
    server.start();
    korvelin::net::Request get;
    get.url = server.url("/z");
    auto r = korvelin::test::await_answer<korvelin::net::WholeResponse>(
        [&](std::function<void(korvelin::net::WholeResponse)> done) {
        // fetch_whole gathers the body into pieces, up to 1 << 20 bytes (1 MiB).
        korvelin::net::fetch_whole(Env::with_vars({}), get, 1 << 20, done);
    });
    ASSERT_TRUE(r && r->head && !r->error);
    std::string body;
    for (const auto& piece : r->pieces) body += piece;
    // The joined pieces must equal the sent bytes, so the body is handed over without being
    // decoded.
    EXPECT_EQ(body, std::string("\x1f\x8b not really gzip", 18));
}

TEST(NetClient, OnlyTheCompiledInRootsAreTrusted) {
    // A server with a certificate of its own is refused, whatever the machine's store holds.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    korvelin::test::TempDir dir;
    const auto key = dir / "key.pem", cert = dir / "cert.pem";
    // A throwaway self-signed certificate for 127.0.0.1. The IP also goes in subjectAltName, so a
    // name mismatch cannot be why the connection is refused.
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext "
                           "subjectAltName=IP:127.0.0.1 -days 2 -keyout " +
                           key + " -out " + cert + " >/dev/null 2>&1")
                              .c_str()),
              0);
    httplib::SSLServer tls(cert.c_str(), key.c_str());
    tls.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    // Binds to any free port and serves on its own thread. The loop below waits until the server
    // is running before the client connects.
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { tls.listen_after_bind(); });
    while (!tls.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    korvelin::net::Request get;
    get.url = "https://127.0.0.1:" + std::to_string(port) + "/";
    // Even with the machine's variables that would name that certificate as trusted.
    const auto r = exchange(get, Env::with_vars({{"CURL_CA_BUNDLE", cert}, {"SSL_CERT_FILE", cert}}));
    // The server is stopped and its thread joined before the assertions, since a failed ASSERT
    // returns early and would leave the thread unjoined.
    tls.stop();
    serving.join();
    ASSERT_FALSE(r.ok());
    // The error text must mention the certificate, so a connection refused for some other reason
    // does not pass.
    EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

TEST(NetClient, TheTotalLimitCoversTheWholeExchange) {
    RawServer trickle([](RawConnection& c) {
        c.read_head();
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        // 100 bytes at one every 30 ms take about 3 s, three times the 1000 ms limit set below.
        for (int i = 0; i < 100; ++i) {
            c.send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    korvelin::net::Request get;
    get.url = trickle.url("/slow");
    get.total_limit = std::chrono::milliseconds(1000);
    auto r = korvelin::test::await_answer<korvelin::net::WholeResponse>(
        [&](std::function<void(korvelin::net::WholeResponse)> done) {
        korvelin::net::fetch_whole(Env::with_vars({}), get, 1 << 20, done);
    });
    // The head arrives well within the limit, so the time-out must strike while the body is still
    // coming in. The limit therefore covers the body too.
    ASSERT_TRUE(r && r->head);
    ASSERT_TRUE(r->error.has_value());
    EXPECT_NE(r->error->find("timed out"), std::string::npos) << *r->error;
}

TEST(NetClient, EachCommandsLimitIsATotalThatItsRedirectsShare) {
    // Three answers, each taking most of the limit: one answer alone fits in it, the chain not.
    using namespace std::chrono_literals;
    constexpr auto kLimit = 600ms, kHop = 400ms;
    std::atomic<int> reached{0};
    korvelin::test::LoopbackServer chain;
    // Each hop sleeps 400 ms, then redirects /1 to /2 and /2 to /3 with a 307, which keeps the
    // method. Only /3 answers and counts in reached. Three hops take about 1200 ms against a 600
    // ms limit.
    const auto hop = [&](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(kHop);
        const std::string path = req.path;
        if (path.ends_with("/1")) return res.set_redirect(path.substr(0, path.size() - 1) + "2", 307);
        if (path.ends_with("/2")) return res.set_redirect(path.substr(0, path.size() - 1) + "3", 307);
        ++reached;
        res.set_content("end of the chain", "text/plain");
    };
    // One handler serves both the GET and POST chains. The word after /chain/ only keeps each
    // command's chain apart.
    chain.http().Get(R"(/chain/\w+/\d)", hop);
    chain.http().Post(R"(/chain/\w+/\d)", hop);
    // A POST to /hub/api.php on the vendor origin is redirected into the POST chain.
    chain.http().Post("/hub/api.php",
                      [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/chain/post/1", 307); });
    chain.start();

    korvelin::test::NetHarness h;
    h.ctx.vendor_origin = chain.origin();
    // All four command limits are set to the same 600 ms.
    h.ctx.fetch_limit = h.ctx.probe_limit = h.ctx.report_limit = h.ctx.tracking_limit = kLimit;
    using Outcome = std::optional<std::string>;  // the failure text; none: a success
    const std::vector<std::pair<std::string, std::function<Outcome()>>> cases = {
        {"ping_host",
         [&]() -> Outcome {
             const auto r = korvelin::test::await_answer<Result<std::uint64_t>>(
                 [&](std::function<void(Result<std::uint64_t>)> done) {
            korvelin::commands::ping_host(h.ctx, chain.url("/chain/head/1"), done);
             });
             if (!r) return "<no answer>";
             return r->ok() ? Outcome() : r->error();
         }},
        {"fetch_url",
         [&]() -> Outcome {
             const auto r = korvelin::test::await_fetch(h.ctx, chain.url("/chain/get/1"));
             if (!r) return "<no answer>";
             return r->success ? Outcome() : r->data;
         }},
        {"send_feedback",
         [&]() -> Outcome {
             korvelin::commands::FeedbackRequest report;
             report.kind = "report";
             report.version = std::string(1, '1');
             const auto r = korvelin::test::await_answer<korvelin::commands::CommandResult>(
                 [&](std::function<void(korvelin::commands::CommandResult)> done) {
            korvelin::commands::send_feedback(h.ctx, report, done);
             });
             if (!r) return "<no answer>";
             return r->success ? Outcome() : r->message;
         }},
        {"tracking post",
         [&]() -> Outcome {  // nobody hears its outcome: the chain's end tells
             // The tracking post reports no result, so its outcome is judged by whether the
             // chain's end was reached after the call.
             const int before = reached;
             korvelin::commands::post_track_event(h.ctx, "nexus", "download");
             // wait_idle lets the pool finish its queued work before the count is checked.
             h.pool.wait_idle();
             std::this_thread::sleep_for(kHop + 100ms);  // an answer under way reaches the end meanwhile
             if (reached > before) return std::nullopt;
             return "timed out before the end of the chain";
         }},
    };
    // A case that succeeds fails the test. A case that fails must do so by timing out, not with
    // some other error.
    for (const auto& [name, run] : cases) {
        const auto failure = run();
        if (!failure) {
            ADD_FAILURE() << name << " succeeded through a chain longer than its limit";
            continue;
        }
        EXPECT_NE(failure->find("timed out"), std::string::npos) << name << ": " << *failure;
    }
}

TEST(NetClient, SlowBodiesStillArriveInPiecesOfAboutATenthOfASecond) {
    RawServer trickle([](RawConnection& c) {
        c.read_head();
        // 20 bytes at one every 25 ms take about 500 ms.
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n");
        for (int i = 0; i < 20; ++i) {
            c.send("y");
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    });
    // Asks for more through take_body after the head and after each piece, records each piece's
    // size, and fulfils the promise when the body ends.
    struct Counting final : korvelin::net::BodySink {
        std::vector<std::size_t> sizes;
        std::promise<void> ended;
        void on_head(const ResponseHead&, korvelin::net::Continuation next) override { next.take_body(); }
        void on_piece(std::string piece, korvelin::net::Continuation next) override {
            sizes.push_back(piece.size());
            next.take_body();
        }
        void on_end(std::optional<std::string>) override { ended.set_value(); }
    };
    auto sink = std::make_shared<Counting>();
    korvelin::net::Request get;
    get.url = trickle.url("/trickle");
    korvelin::net::start(Env::with_vars({}), get, sink);
    // Waits up to 10 s for on_end, so a hang fails the test instead of blocking it.
    ASSERT_EQ(sink->ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::size_t total = 0;
    for (auto s : sink->sizes) total += s;
    // All 20 bytes must arrive, however they are split into pieces.
    EXPECT_EQ(total, 20u);
    // About 500 ms of trickling: several pieces, each gathered for about 100 ms, not 20 nor 1.
    EXPECT_GE(sink->sizes.size(), 3u);
    EXPECT_LE(sink->sizes.size(), 12u);
}

TEST(NetClient, ContentLengthValues) {
    using korvelin::net::parse_content_length;
    EXPECT_EQ(parse_content_length("0"), 0u);
    // A leading plus sign is accepted.
    EXPECT_EQ(parse_content_length("+12"), 12u);
    // The largest 64-bit unsigned value is accepted. One more is rejected as an overflow instead
    // of wrapping around.
    EXPECT_EQ(parse_content_length("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(parse_content_length("18446744073709551616"), std::nullopt);
    // Rejected inputs: empty text, a sign alone, a minus sign, an inner space, hex, digits outside
    // ASCII, a trailing letter and a doubled sign.
    for (const char* bad : {"", "+", "-1", "1 2", "0x10", "١٢", "12a", "++1"})
        EXPECT_EQ(parse_content_length(bad), std::nullopt) << bad;
}

}  // namespace
