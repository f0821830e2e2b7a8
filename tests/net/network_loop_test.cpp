// Waiting on the network never takes a worker: with three times the workers' count of
// fetch_url calls stuck on a server that never answers, everything else still completes.

#include <gtest/gtest.h>

#include "commands/downloads/download.h"
#include "commands/web_services/feedback.h"
#include "commands/web_services/fetch.h"
#include "commands/web_services/ping.h"
#include "commands/web_services/tracking.h"
#include "support/http_harness.h"

using namespace std::chrono_literals;
using korvelin::commands::CommandResult;

namespace {

TEST(NetConcurrency, StalledFetchesDelayNothingElse) {
    // The silent server reads each request head and then holds the connection open until it is
    // closed, so every fetch to it keeps waiting and never gets an answer.
    korvelin::test::RawServer silent([](korvelin::test::RawConnection& c) {
        c.read_head();
        c.wait_closed();
    });
    // Besides the tracking and feedback requests, the hub serves the download's content check and
    // an installer body of 3 << 20 = 3,145,728 bytes.
    korvelin::test::HubServer hub(200, [](httplib::Server& http) {
        http.Get("/download/content.json", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        http.Get("/files/setup.exe", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(3 << 20, 's'), "application/octet-stream");
        });
    });
    korvelin::test::NetHarness h({}, 2);
    h.ctx.vendor_origin = hub.origin();

    // If waiting on the network held a worker, this many stalled fetches would take every worker
    // three times over and block all later work.
    const std::size_t stalled = 3 * h.pool.worker_count();
    auto fetches = std::make_shared<std::atomic<std::size_t>>(0);
    for (std::size_t i = 0; i < stalled; ++i)
        h.pool.spawn([&h, &silent, fetches] {
            korvelin::commands::fetch_url(h.ctx, silent.url("/never"), [fetches](std::string) { ++*fetches; });
        });
    while (silent.accepted() < static_cast<int>(stalled)) std::this_thread::sleep_for(5ms);

    // The clock starts only after every stalled connection has been accepted, so the 5 s bound at
    // the end measures only the commands that follow.
    const auto started = std::chrono::steady_clock::now();
    auto ping = korvelin::test::await_answer<korvelin::Result<std::uint64_t>>(
        [&](std::function<void(korvelin::Result<std::uint64_t>)> done) {
        korvelin::commands::ping_host(h.ctx, std::nullopt, done);
        },
        5s);
    ASSERT_TRUE(ping && ping->ok());

    korvelin::commands::FeedbackRequest report;
    report.kind = "report";
    report.version = std::string(1, '1');  // not = "1": GCC 12 reports a false overlap (-Wrestrict)
    auto feedback = korvelin::test::await_answer<CommandResult>(
        [&](std::function<void(CommandResult)> done) { korvelin::commands::send_feedback(h.ctx, report, done); }, 5s);
    ASSERT_TRUE(feedback && feedback->success);

    // track_click takes no callback, so its request shows up only in the hub's count below.
    korvelin::commands::track_click(h.ctx, "cloud", "link");
    auto download = korvelin::test::await_answer<CommandResult>(
        [&](std::function<void(CommandResult)> done) {
        korvelin::commands::download_product(h.ctx, "nexus", hub.origin() + "/files/setup.exe", {}, {}, done);
        },
        5s);
    ASSERT_TRUE(download && download->success);
    EXPECT_EQ(hub.wait_for(3, 5s).size(), 3u);  // feedback, click, download's tracking
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // None of the callbacks may have run yet, because the silent server has sent nothing.
    EXPECT_EQ(*fetches, 0u);

    // Cutting the stalled connections answers every one of them.
    silent.cut_all();
    // This polls for up to about 5 s (500 × 10 ms) while the cut connections report back through
    // their callbacks.
    for (int i = 0; i < 500 && *fetches < stalled; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(*fetches, stalled);
}

}  // namespace
