// Usage tracking: the form encoding, track_click's kinds and the fire-and-forget posts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "commands/web_services/tracking.h"
#include "support/http_harness.h"

using korvelin::commands::form_encode;
using korvelin::test::HubServer;
using korvelin::test::NetHarness;

namespace {

// Each value is encoded under the key "k" and compared with "k=" plus the expected text, so the
// table pins the encoding of values alone: the listed ASCII letters, digits and *-._ pass through,
// a space becomes +, and every other byte, including ~ and each byte of a multi-byte character,
// becomes % with two upper-case hex digits.
TEST(FormEncoding, TheUrlStandardSerializer) {
    struct Case {
        std::string value;
        std::string encoded;
    };
    const std::vector<Case> cases = {
        {"AZaz09*-._", "AZaz09*-._"},
        {"a b", "a+b"},
        {"~!'()", "%7E%21%27%28%29"},
        {"a+b=c&d", "a%2Bb%3Dc%26d"},
        {"Щит", "%D0%A9%D0%B8%D1%82"},
        {"\n\t/%", "%0A%09%2F%25"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(form_encode({{"k", c.value}}), "k=" + c.encoded) << c.value;
    // Pairs keep the order given rather than being sorted, keys are encoded like values ("a b"
    // becomes "a+b"), and an empty value still yields "c=".
    EXPECT_EQ(form_encode({{"b", "2"}, {"a b", "1"}, {"c", ""}}), "b=2&a+b=1&c=");
}

// Cases run in order against one hub and one harness, and expected only grows, so each step
// compares every post so far: a case must add exactly one body or none at all.
TEST(TrackClick, KindsAndIds) {
    HubServer hub;
    NetHarness h;
    h.ctx.vendor_origin = hub.origin();
    struct Case {
        // Kind must be exactly "link" or "banner" (other case, a leading blank or empty posts
        // nothing), and an empty id also posts nothing.
        std::string id, kind, event;  // event empty: nothing posted
    };
    const std::vector<Case> cases = {
        {"cloud", "link", "link-click"},
        {"velmora", "banner", "banner-click"},
        {"launcher", "link", "link-click"},
        {"cloud", "Link", ""},
        {"cloud", "BANNER", ""},
        {"cloud", " link", ""},
        {"cloud", "", ""},
        {"", "link", ""},
        {"Мой сервис", "link", "link-click"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        korvelin::commands::track_click(h.ctx, c.id, c.kind);
        // Reading hub.posts() before the pool is idle could miss a post still in flight.
        h.pool.wait_idle();  // the post has ended
        if (!c.event.empty())
            expected.push_back(form_encode({{"action", "track"}, {"productId", c.id}, {"event", c.event}}));
        std::vector<std::string> got;
        for (const auto& p : hub.posts()) got.push_back(p.raw_body);
        EXPECT_EQ(got, expected) << c.id << "/" << c.kind;
    }
    const auto posts = hub.posts();
    // field() gives the decoded value while raw_body is the bytes sent, so both the round trip and
    // the wire form of a non-ASCII id are checked.
    EXPECT_EQ(posts.back().field("productId"), "Мой сервис");
    EXPECT_EQ(posts.back().raw_body,
              "action=track&productId=%D0%9C%D0%BE%D0%B9+%D1%81%D0%B5%D1%80%D0%B2%D0%B8%D1%81&event=link-click");
    EXPECT_EQ(posts.back().content_type, "application/x-www-form-urlencoded");
}

// An absent or empty id and the id "launcher" post nothing; " launcher" is not trimmed, so it is
// posted, its blank sent as +.
TEST(TrackProductEvent, SkipsAbsentEmptyAndLauncher) {
    HubServer hub;
    NetHarness h;
    h.ctx.vendor_origin = hub.origin();
    korvelin::commands::track_product_event(h.ctx, std::nullopt, "install");
    korvelin::commands::track_product_event(h.ctx, std::string(), "install");
    korvelin::commands::track_product_event(h.ctx, std::string("launcher"), "launch");
    korvelin::commands::track_product_event(h.ctx, std::string(" launcher"), "launch");
    h.pool.wait_idle();
    const auto posts = hub.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].raw_body, "action=track&productId=+launcher&event=launch");
}

TEST(TrackingPosts, NeverWaitedForAndEndedByTheirLimit) {
    // A hub that never answers: the click returns at once, the post ends after its limit (a
    // short one here, well above what "at once" allows), and two clicks give two independent posts.
    constexpr auto kLimit = std::chrono::milliseconds(1000);
    // Counts requests whose head arrived, so the final 2 shows both posts were sent even though
    // neither is ever answered.
    std::atomic<int> received{0};
    korvelin::test::RawServer silent([&](korvelin::test::RawConnection& c) {
        if (!c.read_head().empty()) ++received;
        // Holding the connection open means only the client's own limit can end each post.
        c.wait_closed();
    });
    NetHarness h;
    h.ctx.vendor_origin = "http://127.0.0.1:" + std::to_string(silent.port());
    h.ctx.tracking_limit = kLimit;
    const auto started = std::chrono::steady_clock::now();
    korvelin::commands::track_click(h.ctx, "a", "link");
    korvelin::commands::track_click(h.ctx, "b", "banner");
    // Both clicks return within 200 ms although the hub never answers, so track_click does not
    // wait for its post.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    h.pool.wait_idle();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // With kLimit at 1000 ms the posts must run until at least 900 ms and finish before 3000 ms.
    EXPECT_GE(elapsed, kLimit - std::chrono::milliseconds(100));
    EXPECT_LT(elapsed, kLimit + std::chrono::milliseconds(2000));
    EXPECT_EQ(received, 2);
    // A post that ends by its limit writes nothing to the log.
    EXPECT_EQ(h.log_text(), "");
}

// The default Context carries the ten-second limit; the test above overrides it only to keep its
// run short.
TEST(TrackingPosts, TheirLimitIsTenSeconds) {
    EXPECT_EQ(korvelin::commands::Context{}.tracking_limit, std::chrono::seconds(10));
}

}  // namespace
