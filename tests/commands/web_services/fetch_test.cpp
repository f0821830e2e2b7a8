// fetch_url: its table of outcomes against servers on 127.0.0.1.

#include <gtest/gtest.h>

#include <future>

#include "commands/web_services/fetch.h"
#include "commands/web_services/ping.h"
#include "support/http_harness.h"

using korvelin::commands::FetchResult;
using korvelin::test::NetHarness;

namespace {

// Uses await_fetch's default wait. No answer becomes a failed record with status 0 and the text
// "<no answer>".
FetchResult fetch(NetHarness& h, const std::string& url) {
    return korvelin::test::await_fetch(h.ctx, url).value_or(FetchResult{false, "<no answer>", 0});
}

class Fetch : public ::testing::Test {
protected:
    void SetUp() override {
        auto& http = server.http();
        http.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"a\":1}", "application/json");
        });
        // Answers with the status taken from the path. Every status except 204 gets an HTML body
        // naming that status.
        http.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            if (res.status != 204)
                res.set_content("<html>page " + std::string(req.matches[1]) + "</html>", "text/html");
        });
        http.Get("/moved",
                 [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(server.url("/ok"), 301); });
        // The body starts with a UTF-8 BOM and mixes invalid bytes with one valid four-byte
        // sequence. The latin1 charset in the header is given, yet the expected result decodes the
        // body as UTF-8.
        http.Get("/bad-utf8", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "\xEF\xBB\xBF"
                "a\xFF"
                "b\xE2\x82"
                "c\xED\xA0\x80"
                "d\xF0\x9F\x98\x80",
                "text/plain; charset=latin1");
        });
        // A Location on every status: only the redirect statuses are followed.
        http.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_header("Location", "/ok");
            if (res.status != 304) res.set_content("stayed " + std::string(req.matches[1]), "text/plain");
        });
        // `count` MiB of one byte, given in hex.
        http.Get(R"(/repeated/([0-9a-f]{2})/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const char byte = static_cast<char>(std::stoi(req.matches[1], nullptr, 16));
            res.set_content(std::string(std::size_t(std::stoi(req.matches[2])) << 20, byte), "text/plain");
        });
        http.Get("/with space",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("spaced", "text/plain"); });
        server.start();
    }
    korvelin::test::LoopbackServer server;
    NetHarness h;
};

// Each address is refused with status 0 and a fixed text. The scheme must be exactly lowercase
// "http" or "https" at the very start: an uppercase scheme, a leading space or a missing scheme
// all get the same refusal. Only the empty string has a text of its own.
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

// Only a final 200 counts as success. 201 and 204 fail and keep their status and body. 301, 302,
// 303, 307 and 308 are followed to /ok. 300, 304, 305 and 399 are not followed, although each
// carries a Location, and their own status and body are returned.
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
        EXPECT_EQ(r.data, c.data) << c.path;
    }
}

TEST_F(Fetch, InvalidUtf8IsReplacedAndTheBomKept) {
    const auto r = fetch(h, server.url("/bad-utf8"));
    EXPECT_TRUE(r.success);
    // One U+FFFD per maximal invalid subpart: FF; E2 82; ED, A0, 80 (a surrogate is not well formed).
    EXPECT_EQ(r.data,
              "\xEF\xBB\xBF"
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
              "d\xF0\x9F\x98\x80");
}

// fetch_answer_json takes the body as a list of pieces and builds the whole JSON answer. Each case
// is checked whole, split at every byte position, and split into single bytes. Every split must
// decode the same, so a sequence that crosses a piece boundary is not replaced.
TEST(FetchLossyDecoding, Table) {
    using korvelin::commands::fetch_answer_json;
    // U+FFFD in UTF-8, the replacement for each invalid subpart.
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"\xC0\xAF", r + r},  // overlong lead bytes are never valid
        {"\xF0\x9F\x98", r},  // a cut four-byte sequence
        {"\xF0\x9F\x98"
         "a",
         r + "a"},
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"я\x80", "я" + r},
        {"\xE2\x82\xE2\x82\xAC\xF0\x9F\x98\x80", r + "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"q\"b\\s\n\t\x01\x1f/", "q\"b\\s\n\t\x01\x1f/"},
    };
    for (const auto& [bytes, text] : cases) {
        // Whole, and cut into two pieces at every place: a sequence split by a piece's end is
        // decoded as if it came whole.
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            const auto answer = fetch_answer_json(true, {bytes.substr(0, cut), bytes.substr(cut)}, 200);
            const auto record = nlohmann::json::parse(answer);
            EXPECT_EQ(record.at("data").get<std::string>(), text) << "cut at " << cut << " of " << bytes;
            EXPECT_EQ(record.at("success"), true);
            EXPECT_EQ(record.at("status"), 200);
        }
        std::vector<std::string> bytewise;
        for (char c : bytes) bytewise.emplace_back(1, c);
        // Single-byte pieces, with success false and status 404, show the flag and the status pass
        // into the record as given.
        EXPECT_EQ(nlohmann::json::parse(fetch_answer_json(false, bytewise, 404)).at("data").get<std::string>(), text);
    }
    // Escaped exactly as every other answer's text is.
    const std::string valid = "Каталог \"x\"\\\r\n\b\f\x7f\x02";
    // Valid text, control bytes and DEL included, yields the same bytes as to_json of an equal
    // FetchResult.
    EXPECT_EQ(fetch_answer_json(false, {valid}, 404),
              korvelin::commands::to_json(korvelin::commands::FetchResult{false, valid, 404}));
}

// A failure before any answer keeps status 0. A failure after the head has arrived keeps that
// status (here 200) and is worded as a read error.
TEST_F(Fetch, NoResponseAndBrokenBodies) {
    auto r = fetch(h, "http://");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.data.starts_with("Ошибка сети: ")) << r.data;

    // The handler does nothing, so each connection is closed as soon as it is accepted. The error
    // text carries the URL in the form " for url (...)".
    korvelin::test::RawServer refused([](korvelin::test::RawConnection&) {});
    const auto port = refused.port();
    r = fetch(h, "http://127.0.0.1:" + std::to_string(port) + "/x");  // accepted, then closed at once
    EXPECT_TRUE(r.data.starts_with("Ошибка сети: ")) << r.data;
    EXPECT_NE(r.data.find(" for url (http://127.0.0.1:" + std::to_string(port) + "/x)"), std::string::npos) << r.data;

    // Announces 100 bytes but sends 7 and closes.
    korvelin::test::RawServer cut([](korvelin::test::RawConnection& c) {
        c.read_head();
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    });
    r = fetch(h, cut.url("/x"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.data.starts_with("Ошибка чтения ответа: ")) << r.data;
}

// None of these addresses may throw or crash. Each must end as a network error with status 0: no
// host, spaces or non-ASCII in the host, an unclosed IPv6 bracket, port 99999, which is above
// 65535, control bytes, and a bad percent escape.
TEST_F(Fetch, HostileAddressesNeverCrash) {
    for (std::string url : {"http://", "http:// /", "http://exa mple/", "http://пример.рф:1/", "http://[::1/",
                            "http://127.0.0.1:99999/", "https://\x01\x02/", "http://%zz/"}) {
        const auto r = fetch(h, url);
        EXPECT_FALSE(r.success) << url;
        EXPECT_EQ(r.status, 0) << url;
        EXPECT_TRUE(r.data.starts_with("Ошибка сети: ")) << url << " -> " << r.data;
    }
}

// NUL, 0x01, ESC and DEL in the middle of the address each refuse the whole address.
TEST_F(Fetch, ControlCharactersInsideRefuseTheAddress) {
    // Never cut at the character: that would fetch the address before it.
    for (const std::string& inside :
         {std::string("\0", 1), std::string("\x01"), std::string("\x1b"), std::string("\x7f")}) {
        const auto r = fetch(h, server.url("/ok") + inside + "/other");
        EXPECT_FALSE(r.success) << int(inside[0]);
        EXPECT_EQ(r.status, 0) << int(inside[0]);
        EXPECT_TRUE(r.data.starts_with("Ошибка сети: ")) << int(inside[0]) << " -> " << r.data;
    }
}

// fetch_limit bounds the whole exchange at 300 ms. Both cases must say "timed out". A stall before
// any head keeps status 0. A stall inside the body keeps 200 and is reported as a read error.
TEST_F(Fetch, AServerThatNeverFinishesMeetsTheLimit) {
    h.ctx.fetch_limit = std::chrono::milliseconds(300);
    struct Case {
        std::string sent;  // then nothing, with the connection left open
        std::uint16_t status;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {"", 0, "Ошибка сети: "},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", 200, "Ошибка чтения ответа: "},
    };
    for (const auto& c : cases) {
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

// over is the cap plus 1 MiB. In the first case no length is given and the body streams until the
// connection closes. In the second case only an oversized Content-Length is sent, and the server
// waits for the client to close. The error names 33554432 bytes as the cap.
TEST_F(Fetch, ABodyBeyondTheCapIsAFailedReadWhileOtherRequestsGoOn) {
    h.ctx.fetch_limit = std::chrono::seconds(10);
    const std::size_t over = korvelin::commands::kFetchBodyLimit + (1 << 20);
    struct Case {
        std::string head;
        bool streams;  // sends the body after the probe has been answered; else only announces it
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(over) + "\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        std::promise<void> probed;
        auto probed_future = probed.get_future().share();
        // After the first 1 MiB block the server waits for the probe, at most 10 seconds, before
        // sending the rest. The fetch is therefore still reading while ping_host runs.
        korvelin::test::RawServer large([&](korvelin::test::RawConnection& conn) {
            conn.read_head();
            conn.send(c.head);
            if (!c.streams) return conn.wait_closed();
            const std::string block(1 << 20, 'x');
            conn.send(block);
            probed_future.wait_for(std::chrono::seconds(10));
            for (std::size_t sent = block.size(); sent < over; sent += block.size()) conn.send(block);
        });
        // fetch blocks its caller, so it runs on another thread while this one sends the probe.
        auto answer = std::async(std::launch::async, [&] { return fetch(h, large.url("/big.json")); });
        // A probe beside the fetch is answered while the body is under way.
        const auto probe = korvelin::test::await_answer<korvelin::Result<std::uint64_t>>(
            [&](std::function<void(korvelin::Result<std::uint64_t>)> done) {
            korvelin::commands::ping_host(h.ctx, server.url("/ok"), done);
        });
        // Released only after the probe has its answer, which lets the streaming server finish
        // sending past the cap.
        probed.set_value();
        ASSERT_TRUE(probe.has_value());
        EXPECT_TRUE(probe->ok()) << probe->error();
        const auto r = answer.get();
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.data.starts_with("Ошибка чтения ответа: ")) << r.data.substr(0, 200);
        EXPECT_NE(r.data.find("larger than 33554432 bytes"), std::string::npos) << r.data.substr(0, 200);
    }
}

// A body within its cap whose text would be many times its size (a control byte is six bytes of
// JSON) is a failed read; any body of text within the cap still passes whole.
TEST_F(Fetch, TheAnswersTextStaysWithinTwiceTheBodyCap) {
    auto r = fetch(h, server.url("/repeated/01/31"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.data, "Ошибка чтения ответа: ответ в виде текста занял бы " + std::to_string((31u << 20) * 6) +
                          " байт, больше допустимых 67108864");
    // Each quote becomes two bytes of JSON, giving 65011712 bytes, under 67108864, so the whole
    // body passes.
    r = fetch(h, server.url("/repeated/22/31"));  // quotes, two bytes each
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.data == std::string(31u << 20, '"'));
}

// The space in the path is sent percent-encoded, and the server's "/with space" route answers.
TEST_F(Fetch, SpacesInThePathAreEncodedNotRefused) {
    const auto r = fetch(h, server.url("/with space"));
    EXPECT_TRUE(r.success) << r.data;
    EXPECT_EQ(r.data, "spaced");
}

}  // namespace
