// The HTTP client's common settings as a server on 127.0.0.1 sees them.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fstream>

#include "net/http_client.h"
#include "net/http_status.h"
#include "support/http_harness.h"

using korvelin::Env;
using korvelin::Result;
using korvelin::net::ResponseHead;
using korvelin::test::RawConnection;
using korvelin::test::RawServer;
using korvelin::test::header_value;

namespace {

// With the default empty Env, no proxy variable applies and requests go straight to the loopback
// server.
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
    // When the head announces a body, exactly Content-Length bytes are read with MSG_WAITALL and
    // appended, so the recorded text holds the whole request.
    RawServer server([&](RawConnection& c) {
        auto head = c.read_head();
        // header_value returns an empty string for a missing header, so only the POST enters this
        // branch.
        if (header_value(head, "Content-Length") != "") {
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
    // Of the listed headers, only Accept is expected; the other four must be absent from both
    // requests.
    for (const auto& head : heads) {
        EXPECT_EQ(header_value(head, "Accept"), "*/*");
        EXPECT_EQ(header_value(head, "User-Agent"), "");
        EXPECT_EQ(header_value(head, "Accept-Encoding"), "");
        EXPECT_EQ(header_value(head, "Expect"), "");
        EXPECT_EQ(header_value(head, "Proxy-Connection"), "");
    }
    EXPECT_EQ(header_value(heads[1], "Content-Type"), "application/x-www-form-urlencoded");
    // The form string is sent as the body unchanged, after the head.
    EXPECT_TRUE(heads[1].ends_with(std::string(5000, 'x')));
}

// The body is marked gzip but is not valid gzip; getting it back byte for byte shows the client
// does not decode Content-Encoding.
TEST(NetClient, CompressedBodiesArriveAsSent) {
    korvelin::test::LoopbackServer server;
    server.http().Get("/z", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(std::string("\x1f\x8b not really gzip", 18), "application/octet-stream");
    });
    server.start();
    korvelin::net::Request get;
    get.url = server.url("/z");
    auto r = korvelin::test::await_answer<korvelin::net::WholeResponse>(
        [&](std::function<void(korvelin::net::WholeResponse)> done) { korvelin::net::fetch_whole(Env::with_vars({}), get, done); });
    ASSERT_TRUE(r && r->head && !r->error);
    EXPECT_EQ(r->body, std::string("\x1f\x8b not really gzip", 18));
}

TEST(NetClient, OnlyTheCompiledInRootsAreTrusted) {
    // A server with a certificate of its own is refused, whatever the machine's store holds.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    korvelin::test::TempDir dir;
    const auto key = dir / "key.pem", cert = dir / "cert.pem";
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext "
                           "subjectAltName=IP:127.0.0.1 -days 2 -keyout " + key + " -out " + cert + " >/dev/null 2>&1")
                              .c_str()),
              0);
    httplib::SSLServer tls(cert.c_str(), key.c_str());
    tls.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    // bind_to_any_port picks a free port, and the loop waits until the server is listening so the
    // request cannot arrive first.
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { tls.listen_after_bind(); });
    while (!tls.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    korvelin::net::Request get;
    get.url = "https://127.0.0.1:" + std::to_string(port) + "/";
    // Even with the machine's variables that would name that certificate as trusted.
    const auto r = exchange(get, Env::with_vars({{"CURL_CA_BUNDLE", cert}, {"SSL_CERT_FILE", cert}}));
    // The server is stopped and its thread joined before any ASSERT can return, because destroying
    // a joinable std::thread terminates the program.
    tls.stop();
    serving.join();
    ASSERT_FALSE(r.ok());
    // The error must mention the certificate, which tells a trust failure apart from a connection
    // failure.
    EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

TEST(NetClient, TheTotalLimitCoversTheWholeExchange) {
    // 100 bytes at 30 ms each take about 3 s, three times the 1000 ms total limit set below.
    RawServer trickle([](RawConnection& c) {
        c.read_head();
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        for (int i = 0; i < 100; ++i) {
            c.send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    korvelin::net::Request get;
    get.url = trickle.url("/slow");
    get.total_limit = std::chrono::milliseconds(1000);
    auto r = korvelin::test::await_answer<korvelin::net::WholeResponse>(
        [&](std::function<void(korvelin::net::WholeResponse)> done) { korvelin::net::fetch_whole(Env::with_vars({}), get, done); });
    // The head arrives well within the limit, so it is kept and the timeout is reported as the
    // body's error.
    ASSERT_TRUE(r && r->head);
    ASSERT_TRUE(r->error.has_value());
    EXPECT_NE(r->error->find("timed out"), std::string::npos) << *r->error;
}

TEST(NetClient, SlowBodiesStillArriveInPiecesOfAboutATenthOfASecond) {
    // 20 bytes at 25 ms each take about 500 ms in all.
    RawServer trickle([](RawConnection& c) {
        c.read_head();
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n");
        for (int i = 0; i < 20; ++i) {
            c.send("y");
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    });
    // Counting records each piece's size and asks for more through take_body; on_end fulfils the
    // promise that the test waits on.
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
    // This waits at most 10 s, so a sink that is never ended fails the test instead of hanging it.
    ASSERT_EQ(sink->ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::size_t total = 0;
    // The sizes must add up to all 20 bytes, so nothing was lost or delivered twice.
    for (auto s : sink->sizes) total += s;
    EXPECT_EQ(total, 20u);
    // About 500 ms of trickling: several pieces, each gathered for about 100 ms, not 20 nor 1.
    EXPECT_GE(sink->sizes.size(), 3u);
    EXPECT_LE(sink->sizes.size(), 12u);
}

TEST(NetClient, ContentLengthValues) {
    using korvelin::net::parse_content_length;
    // Only ASCII decimal digits are accepted, with at most one leading plus. 18446744073709551615
    // (2^64 − 1) still fits, while one more overflows and gives nullopt. Empty input, a lone sign,
    // a minus, an inner space, hex, non-ASCII characters, trailing letters and a doubled plus are
    // all rejected.
    EXPECT_EQ(parse_content_length("0"), 0u);
    EXPECT_EQ(parse_content_length("+12"), 12u);
    EXPECT_EQ(parse_content_length("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(parse_content_length("18446744073709551616"), std::nullopt);
    for (const char* bad : {"", "+", "-1", "1 2", "0x10", "١٢", "12a", "++1"})
        EXPECT_EQ(parse_content_length(bad), std::nullopt) << bad;
}

TEST(NetClient, ReasonPhrasesOfTheRegistry) {
    using korvelin::net::status_text;
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(413), "413 Content Too Large");
    EXPECT_EQ(status_text(422), "422 Unprocessable Content");
    EXPECT_EQ(status_text(308), "308 Permanent Redirect");
    EXPECT_EQ(status_text(511), "511 Network Authentication Required");
    EXPECT_EQ(status_text(418), "418 <unknown status code>");
    EXPECT_EQ(status_text(299), "299 <unknown status code>");
    EXPECT_EQ(status_text(999), "999 <unknown status code>");
}

}  // namespace
