// The network commands through the dispatcher: ill-typed arguments reject naming the key and
// the command; hostile addresses are answered, never a crash.

#include <gtest/gtest.h>

#include "ipc/dispatcher.h"
#include "support/dispatch_wait.h"
#include "support/http_harness.h"

using nlohmann::json;

namespace {

// The reply of a dispatched call: whether it succeeded, and its text.
struct Answer {
    bool ok = false;
    std::string text;
};

// Every name must be recognised; a call not answered within 20 s gives "<no answer>", which fails
// the callers' checks. The pool is drained after the answer so work a command left behind ends
// before the next case.
Answer call(korvelin::test::NetHarness& h, const std::string& name, json args) {
    korvelin::ipc::Call c;
    c.name = name;
    c.args = std::move(args);
    const auto dispatched = korvelin::test::dispatch_and_wait(c, h.ctx, std::chrono::seconds(20));
    EXPECT_TRUE(dispatched.recognised);
    if (!dispatched.answer.answered) return {false, "<no answer>"};
    Answer answer{dispatched.answer.ok, dispatched.answer.text};
    h.pool.wait_idle();
    return answer;
}

// A missing required key is rejected like a wrong type; the text must quote the key and name the
// command.
TEST(NetBadInput, WrongTypesRejectNamingKeyAndCommand) {
    korvelin::test::NetHarness h;
    struct Case {
        std::string command;
        json args;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"fetch_url", {{"url", 5}}, "url"},
        {"fetch_url", json::object(), "url"},
        {"ping_host", {{"url", true}}, "url"},
        {"download_product", {{"productId", 1}, {"url", "http://x/"}}, "productId"},
        {"download_product", {{"productId", "p"}}, "url"},
        {"download_product", {{"productId", "p"}, {"url", "u"}, {"targetDir", 3}}, "targetDir"},
        {"download_product", {{"productId", "p"}, {"url", "u"}, {"event", json::array()}}, "event"},
        {"send_feedback", {{"kind", "logs"}}, "version"},
        {"send_feedback", {{"kind", "logs"}, {"version", "1"}, {"withDiagnostics", "yes"}}, "withDiagnostics"},
        {"send_feedback", {{"kind", "logs"}, {"version", "1"}, {"subject", 64}}, "subject"},
        {"track_click", {{"id", "x"}, {"kind", nullptr}}, "kind"},
        {"track_click", {{"id", json::object()}, {"kind", "link"}}, "id"},
    };
    for (const auto& c : cases) {
        const auto a = call(h, c.command, c.args);
        EXPECT_FALSE(a.ok) << c.command << " " << c.args.dump();
        EXPECT_NE(a.text.find("\"" + c.key + "\""), std::string::npos) << a.text;
        EXPECT_NE(a.text.find(c.command), std::string::npos) << a.text;
    }
    // No download progress was sent, so every rejection came before any transfer.
    EXPECT_TRUE(h.events.payloads("download-progress").empty());
}

// For each address, download_product answers with a JSON failure, ping_host rejects, and fetch_url
// answers with status 0.
TEST(NetBadInput, HostileAddressesAreAnsweredWithTheirMessages) {
    korvelin::test::NetHarness h;
    const std::vector<std::string> hostile = {"127.0.0.1/setup.exe",   "http://",
                                              "http://exa mple/a.exe", "http://пример.рф:1/файл.exe",
                                              "javascript:alert(1)",   "file:///etc/passwd",
                                              "http://[zz]/",          "\x01\x7f"};
    for (const auto& url : hostile) {
        auto a = call(h, "download_product", {{"productId", "p"}, {"url", url}});
        // ok only means the call was answered normally; the failure is reported inside the JSON.
        ASSERT_TRUE(a.ok) << url;
        const auto result = json::parse(a.text);
        EXPECT_EQ(result["success"], false) << url;
        EXPECT_TRUE(result["message"].get<std::string>().starts_with("Ошибка сети: ")) << url << " " << a.text;

        a = call(h, "ping_host", {{"url", url}});
        EXPECT_FALSE(a.ok) << url;
        EXPECT_FALSE(a.text.empty());

        a = call(h, "fetch_url", {{"url", url}});
        ASSERT_TRUE(a.ok);
        const auto fetched = json::parse(a.text);
        EXPECT_EQ(fetched["status"], 0);
        const auto data = fetched["data"].get<std::string>();
        // Which message appears depends on whether the scheme check or the request itself refuses
        // the address.
        EXPECT_TRUE(data.starts_with("Ошибка сети: ") || data == "Поддерживаются только http/https")
            << url << " " << data;
    }
    EXPECT_TRUE(h.events.payloads("download-progress").empty());
}

}  // namespace
