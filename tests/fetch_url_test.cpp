// fetch_url: its table of outcomes against servers on 127.0.0.1.

#include <gtest/gtest.h>

#include "commands/http/fetch.h"
#include "support/http_harness.h"

using korvelin::ipc::FetchResult;
using korvelin::test::NetHarness;

namespace {

// await_answer yields an empty optional when done is never called; the fallback result (failure,
// "<no answer>", status 0) then fails the callers' checks instead of dereferencing nothing.
FetchResult fetch(NetHarness& h, const std::string& url) {
    auto r = korvelin::test::await_answer<FetchResult>(
        [&](std::function<void(FetchResult)> done) { korvelin::commands::fetch_url(h.ctx, url, done); });
    return r.value_or(FetchResult{false, "<no answer>", 0});
}

class Fetch : public ::testing::Test {
protected:
    void SetUp() override {
        auto& http = server.http();
        http.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("{\"a\":1}", "application/json"); });
        http.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // A 204 gets no body, so its case below expects empty data.
            if (res.status != 204) res.set_content("<html>page " + std::string(req.matches[1]) + "</html>", "text/html");
        });
        http.Get("/moved", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(server.url("/ok"), 301); });
        http.Get("/bad-utf8", [](const httplib::Request&, httplib::Response& res) {
            // The body mixes valid and invalid UTF-8 under a non-UTF-8 charset label; the test
            // below shows the bytes are still decoded as UTF-8 and the label is not honoured.
            res.set_content("\xEF\xBB\xBF" "a\xFF" "b\xE2\x82" "c\xED\xA0\x80" "d\xF0\x9F\x98\x80", "text/plain; charset=latin1");
        });
        // A Location on every status: only the redirect statuses are followed.
        http.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // Every status here carries a Location, so only the status decides whether it is
            // followed; 304 is also left without a body.
            res.set_header("Location", "/ok");
            if (res.status != 304) res.set_content("stayed " + std::string(req.matches[1]), "text/plain");
        });
        http.Get("/with space", [](const httplib::Request&, httplib::Response& res) { res.set_content("spaced", "text/plain"); });
        server.start();
    }
    korvelin::test::LoopbackServer server;
    NetHarness h;
};

// Each case fails with status 0 and a fixed message, so the address is refused before any
// connection; the scheme match is case-sensitive, and a leading blank or missing scheme is neither
// trimmed nor supplied.
TEST_F(Fetch, AddressesRejectedBeforeAnyRequest) {
    struct Case {
        std::string url;
        std::string data;
    };
    const std::vector<Case> cases = {
        {"", "Пустой URL"},
        {"ftp://127.0.0.1/file", "Поддерживаются только http/https"},
        {"HTTPS://127.0.0.1/", "Поддерживаются только http/https"},
        {" http://127.0.0.1/", "Поддерживаются только http/https"},
        {"   ", "Поддерживаются только http/https"},
        {"127.0.0.1/ok", "Поддерживаются только http/https"},
    };
    for (const auto& c : cases) {
        const auto r = fetch(h, c.url);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.data, c.data) << "[" << c.url << "]";
        EXPECT_EQ(r.status, 0);
    }
}

// Success means a final 200: 201 and 204 fail although they are 2xx, and of the 3xx statuses only
// 301, 302, 303, 307 and 308 are followed; others return their own status and body.
TEST_F(Fetch, StatusesAndBodies) {
    struct Case {
        std::string path;
        bool success;
        std::uint16_t status;
        std::string data;
    };
    const std::vector<Case> cases = {
        {"/ok", true, 200, "{\"a\":1}"},
        {"/moved", true, 200, "{\"a\":1}"},
        {"/status/404", false, 404, "<html>page 404</html>"},
        {"/status/201", false, 201, "<html>page 201</html>"},
        {"/status/204", false, 204, ""},
        {"/status/500", false, 500, "<html>page 500</html>"},
        {"/redirect/301", true, 200, "{\"a\":1}"},
        {"/redirect/302", true, 200, "{\"a\":1}"},
        {"/redirect/303", true, 200, "{\"a\":1}"},
        {"/redirect/307", true, 200, "{\"a\":1}"},
        {"/redirect/308", true, 200, "{\"a\":1}"},
        {"/redirect/300", false, 300, "stayed 300"},
        {"/redirect/304", false, 304, ""},
        {"/redirect/305", false, 305, "stayed 305"},
        {"/redirect/399", false, 399, "stayed 399"},
    };
    for (const auto& c : cases) {
        const auto r = fetch(h, server.url(c.path));
        EXPECT_EQ(r.success, c.success) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        // The body is returned even when the call fails on its status.
        EXPECT_EQ(r.data, c.data) << c.path;
    }
}

TEST_F(Fetch, InvalidUtf8IsReplacedAndTheBomKept) {
    const auto r = fetch(h, server.url("/bad-utf8"));
    EXPECT_TRUE(r.success);
    // One U+FFFD per maximal invalid subpart: FF; E2 82; ED, A0, 80 (a surrogate is not well formed).
    EXPECT_EQ(r.data, "\xEF\xBB\xBF" "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "d\xF0\x9F\x98\x80");
}

// The number of replacement characters follows the maximal-subpart rule: an invalid lead is
// replaced alone, a cut sequence once, and each following stray byte on its own.
TEST(FetchLossyDecoding, Table) {
    using korvelin::commands::decode_utf8_lossy;
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(decode_utf8_lossy("plain"), "plain");
    EXPECT_EQ(decode_utf8_lossy("\xC0\xAF"), r + r);           // overlong lead bytes are never valid
    EXPECT_EQ(decode_utf8_lossy("\xF0\x9F\x98"), r);           // a cut four-byte sequence
    EXPECT_EQ(decode_utf8_lossy("\xF4\x90\x80\x80"), r + r + r + r);  // above U+10FFFF
    // A valid multi-byte character before a stray byte is kept as it is.
    EXPECT_EQ(decode_utf8_lossy("я\x80"), "я" + r);
}

TEST_F(Fetch, NoResponseAndBrokenBodies) {
    // An address with no host fails before any response, so no status is set.
    auto r = fetch(h, "http://");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.data.starts_with("Ошибка сети: ")) << r.data;

    // An empty handler accepts and then closes the connection at once; the error names the
    // requested address after " for url (".
    korvelin::test::RawServer refused([](korvelin::test::RawConnection&) {});
    const auto port = refused.port();
    r = fetch(h, "http://127.0.0.1:" + std::to_string(port) + "/x");  // accepted, then closed at once
    EXPECT_TRUE(r.data.starts_with("Ошибка сети: ")) << r.data;
    EXPECT_NE(r.data.find(" for url (http://127.0.0.1:" + std::to_string(port) + "/x)"), std::string::npos) << r.data;

    korvelin::test::RawServer cut([](korvelin::test::RawConnection& c) {
        c.read_head();
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    });
    r = fetch(h, cut.url("/x"));
    EXPECT_FALSE(r.success);
    // The headers arrived, so status 200 is kept and the message uses the read-error prefix, which
    // tells a broken body apart from a failure before any response.
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.data.starts_with("Ошибка чтения ответа: ")) << r.data;
}

TEST_F(Fetch, HostileAddressesNeverCrash) {
    for (std::string url : {"http://", "http:// /", "http://exa mple/", "http://пример.рф:1/", "http://[::1/",
                            "http://127.0.0.1:99999/", "https://\x01\x02/", "http://%zz/"}) {
        const auto r = fetch(h, url);
        EXPECT_FALSE(r.success) << url;
        EXPECT_EQ(r.status, 0) << url;
        EXPECT_TRUE(r.data.starts_with("Ошибка сети: ")) << url << " -> " << r.data;
    }
}

TEST_F(Fetch, ControlCharactersInsideRefuseTheAddress) {
    // Never cut at the character: that would fetch the address before it.
    for (const std::string& inside : {std::string("\0", 1), std::string("\x01"), std::string("\x1b"), std::string("\x7f")}) {
        // The control byte sits inside the path, so a client that cut there would fetch /ok and
        // succeed; a failure shows the whole address was refused.
        const auto r = fetch(h, server.url("/ok") + inside + "/other");
        EXPECT_FALSE(r.success) << int(inside[0]);
        EXPECT_EQ(r.status, 0) << int(inside[0]);
        EXPECT_TRUE(r.data.starts_with("Ошибка сети: ")) << int(inside[0]) << " -> " << r.data;
    }
}

TEST_F(Fetch, AServerThatNeverFinishesMeetsTheLimit) {
    // Lowered from the default so each stalled case ends after about 300 ms.
    h.ctx.fetch_limit = std::chrono::milliseconds(300);
    struct Case {
        std::string sent;  // then nothing, with the connection left open
        std::uint16_t status;
        std::string prefix;
    };
    // Nothing sent ends as a network error with status 0; headers sent and then silence keeps
    // status 200 and ends as a read error, both naming the timeout.
    const std::vector<Case> cases = {
        {"", 0, "Ошибка сети: "},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", 200, "Ошибка чтения ответа: "},
    };
    for (const auto& c : cases) {
        // A fresh server per case; the lambda reads c by reference, and c outlives the server.
        korvelin::test::RawServer stalling([&c](korvelin::test::RawConnection& conn) {
            conn.read_head();
            if (!c.sent.empty()) conn.send(c.sent);
            conn.wait_closed();
        });
        const auto r = fetch(h, stalling.url("/x"));
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.data.starts_with(c.prefix)) << r.data;
        EXPECT_NE(r.data.find("timed out"), std::string::npos) << r.data;
    }
}

TEST_F(Fetch, SpacesInThePathAreEncodedNotRefused) {
    // The request reaches the handler registered for the literal path, so the space was sent
    // encoded rather than refused.
    const auto r = fetch(h, server.url("/with space"));
    EXPECT_TRUE(r.success) << r.data;
    EXPECT_EQ(r.data, "spaced");
}

}  // namespace
