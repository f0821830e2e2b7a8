// send_feedback: the form as the hub receives it, the cuts, the diagnostics and the log lines.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>

#include "commands/web_services/feedback.h"
#include "commands/web_services/fetch.h"
#include "log.h"
#include "support/http_harness.h"

using korvelin::commands::CommandResult;
using korvelin::commands::FeedbackRequest;
using korvelin::test::HubServer;
using korvelin::test::NetHarness;

namespace {

// The build's own system and architecture.
#ifdef _WIN32
const std::string kSystemLine = "ОС: windows (x86_64)";
#else
const std::string kSystemLine = "ОС: linux (x86_64)";
#endif

// Blocks until send_feedback calls its callback. If await_answer gives back no value, a failed
// record reading "<no answer>" is returned instead, so a missing callback fails the assertions
// rather than reading an empty optional.
CommandResult send(NetHarness& h, FeedbackRequest request) {
    auto r = korvelin::test::await_answer<CommandResult>([&](std::function<void(CommandResult)> done) {
        korvelin::commands::send_feedback(h.ctx, request, done);
    });
    return r.value_or(CommandResult{false, "<no answer>"});
}

// Builds n copies of s, and an empty string for n of zero or less. The tests use it to make texts
// longer than each cut.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The message loses leading and trailing no-break space, ideographic space and newline, and the
// subject loses its spaces. The version is sent with its spaces kept. An unset contact goes out as
// an empty field, and diagnostics is empty because with_diagnostics is false. The expected vector
// also fixes the order of the form's fields.
TEST(Feedback, TheFormAsTheHubReceivesIt) {
    HubServer hub;
    NetHarness h;
    h.ctx.vendor_origin = hub.origin();
    FeedbackRequest request;
    request.kind = "report";
    request.version = " 1.0.7 ";
    request.message = "  \u00A0Не запускается\u3000\n";
    request.with_diagnostics = false;
    request.name = "Иван";
    request.subject = "  launcher  ";
    const auto r = send(h, request);
    EXPECT_EQ(r.message, "Отчёт отправлен в техподдержку");
    EXPECT_TRUE(r.success);
    const auto posts = hub.posts();
    ASSERT_EQ(posts.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"action", "feedback"},        {"kind", "report"}, {"version", " 1.0.7 "}, {"diagnostics", ""},
        {"message", "Не запускается"}, {"name", "Иван"},   {"contact", ""},        {"subject", "launcher"},
    };
    EXPECT_EQ(posts[0].fields, expected);
    EXPECT_EQ(posts[0].content_type, "application/x-www-form-urlencoded");
    // The log line names the kind and the subject as sent, trimmed.
    EXPECT_NE(h.log_text().find("INFO Обращение отправлено (kind=report, subject=launcher)\n"), std::string::npos);
}

// A 201 from the hub still counts as sent. The kind becomes "logs" only when it is exactly "logs":
// "Logs" and " logs" both fall back to "report", and so does any other text.
TEST(Feedback, KindAndSuccessTexts) {
    HubServer hub(201);
    NetHarness h;
    h.ctx.vendor_origin = hub.origin();
    struct Case {
        std::string kind, form_kind, answer;
    };
    for (const Case& c : {Case{"logs", "logs", "Логи отправлены в техподдержку"},
                          Case{"Logs", "report", "Отчёт отправлен в техподдержку"},
                          Case{" logs", "report", "Отчёт отправлен в техподдержку"},
                          Case{"anything", "report", "Отчёт отправлен в техподдержку"}}) {
        FeedbackRequest request;
        request.kind = c.kind;
        request.version = "1";
        const auto r = send(h, request);
        EXPECT_TRUE(r.success) << c.kind;
        EXPECT_EQ(r.message, c.answer) << c.kind;
        EXPECT_EQ(hub.posts().back().field("kind"), c.form_kind);
    }
    // subject absent: nothing between ", subject=" and the bracket.
    EXPECT_NE(h.log_text().find("INFO Обращение отправлено (kind=logs, subject=)\n"), std::string::npos);
}

TEST(Feedback, CutsCountCharactersNotBytes) {
    EXPECT_EQ(korvelin::commands::trim_and_cut(repeat("ж", 2500), 2000), repeat("ж", 2000));
    EXPECT_EQ(korvelin::commands::trim_and_cut("  \t\u2003abc\u2029 ", 100), "abc");
    EXPECT_EQ(korvelin::commands::trim_and_cut("a\u00A0\u00A0b", 2), "a\u00A0");
    EXPECT_EQ(korvelin::commands::trim_and_cut("😀😀😀", 2), "😀😀");
    EXPECT_EQ(korvelin::commands::trim_and_cut(" \u200B ", 5), "\u200B");  // not White_Space
    EXPECT_EQ(korvelin::commands::trim_and_cut("   ", 5), "");

    // The same cuts applied to the form: message 2000, name 100, contact 120 and subject 64
    // characters. Contact is cut by characters: 130 "к" become 120, which is 240 bytes.
    HubServer hub;
    NetHarness h;
    h.ctx.vendor_origin = hub.origin();
    FeedbackRequest request;
    request.kind = "report";
    request.version = "1";
    request.message = repeat("ж", 2500);
    request.name = repeat("n", 150);
    request.contact = repeat("к", 130);
    request.subject = repeat("s", 70);
    request.with_diagnostics = false;
    const auto r = send(h, request);
    ASSERT_TRUE(r.success) << r.message;
    const auto post = hub.posts().at(0);
    EXPECT_EQ(post.field("message"), repeat("ж", 2000));
    EXPECT_EQ(post.field("name"), repeat("n", 100));
    EXPECT_EQ(post.field("contact"), repeat("к", 120));
    EXPECT_EQ(post.field("subject"), repeat("s", 64));
}

// The request leaves with_diagnostics at its default here, and a diagnostics field is still sent.
TEST(Feedback, DiagnosticsCarryTheSystemLineAndTheLogTail) {
    HubServer hub;
    NetHarness h;
    h.ctx.vendor_origin = hub.origin();
    FeedbackRequest request;
    request.kind = "logs";
    request.version = "1";

    // No log yet: the system line alone, whether withDiagnostics is true or absent.
    ASSERT_TRUE(send(h, request).success);
    // No log file exists yet, so diagnostics is only the system line, with no header and no tail.
    EXPECT_EQ(hub.posts().at(0).field("diagnostics"), kSystemLine);

    // Sixty lines are written so that the tail of 50 records holds only part of the log.
    for (int i = 0; i < 60; ++i) korvelin::log::write_log(h.ctx.env, "INFO", "строка " + std::to_string(i));
    request.with_diagnostics = true;
    // The tail is read before the second send. The equality below therefore holds only if the log
    // read into the form sees nothing that this send itself writes before posting.
    const auto tail = korvelin::log::read_log_tail(h.ctx.env, 50);
    ASSERT_TRUE(send(h, request).success);
    ASSERT_TRUE(tail.has_value());
    EXPECT_EQ(hub.posts().at(1).field("diagnostics"),
              kSystemLine + "\n--- лог лаунчера (последние записи) ---\n" + *tail);
    EXPECT_NE(tail->find("строка 59"), std::string::npos);
}

// A 404 answer is reported with its reason phrase. The same text follows "ERROR Обращение не
// отправлено: " in the log.
TEST(Feedback, FailuresAreAnsweredAndLogged) {
    HubServer hub(404);
    NetHarness h;
    h.ctx.vendor_origin = hub.origin();
    FeedbackRequest request;
    request.kind = "report";
    request.version = "1";
    auto r = send(h, request);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Сервер ответил: HTTP 404 Not Found");
    EXPECT_NE(h.log_text().find("ERROR Обращение не отправлено: Сервер ответил: HTTP 404 Not Found\n"),
              std::string::npos);

    // A status with no known reason phrase is shown as "<unknown status code>".
    HubServer odd(599);
    h.ctx.vendor_origin = odd.origin();
    EXPECT_EQ(send(h, request).message, "Сервер ответил: HTTP 599 <unknown status code>");

    // Nothing answers on this address, so the failure comes from the network rather than from a
    // status. The log line repeats that exact message.
    h.ctx.vendor_origin = "http://127.0.0.1:9";
    r = send(h, request);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.starts_with("Ошибка сети: ")) << r.message;
    EXPECT_NE(h.log_text().find("ERROR Обращение не отправлено: " + r.message + "\n"), std::string::npos);
}

// RawServer counts its connections. accepted() staying at 1 shows the failed answer was not
// followed by a second request.
TEST(Feedback, AFormIsNeverSentTwice) {
    // An answer whose length is no number is refused by the client; a download asks again with
    // the length not read, but a form asked again would reach the hub twice.
    korvelin::test::RawServer hub([](korvelin::test::RawConnection& c) {
        c.read_head();
        c.send("HTTP/1.1 200 OK\r\nContent-Length: five\r\n\r\nhello");
    });
    NetHarness h;
    h.ctx.vendor_origin = hub.url("");
    FeedbackRequest request;
    request.kind = "report";
    request.version = "1";
    const auto r = send(h, request);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.starts_with("Ошибка сети: ")) << r.message;
    EXPECT_EQ(hub.accepted(), 1);
}

}  // namespace

// Links and named pipes in the log's place, which the Windows tests do not make.
#ifndef _WIN32
namespace {

// launcher.log is a symbolic link to a file outside the logs folder. Diagnostics holding only the
// system line shows the link is not followed, and none of the target's text reaches the form.
TEST(Feedback, ALinkInTheLogsPlaceSendsNothingOfItsTarget) {
    HubServer hub;
    NetHarness h;
    h.ctx.vendor_origin = hub.origin();
    const std::filesystem::path logs = h.home() + "/state/korvelin-launcher/logs";
    std::filesystem::create_directories(logs);
    const std::string secret = h.home() + "/.ssh-notes";
    std::ofstream(secret) << "[2026-03-05 07:04:09 UTC] INFO пароль: 1234\n";
    std::filesystem::create_symlink(secret, logs / "launcher.log");
    FeedbackRequest request;
    request.kind = "logs";
    request.version = "1";
    ASSERT_TRUE(send(h, request).success);
    EXPECT_EQ(hub.posts().at(0).field("diagnostics"), kSystemLine);
}

// The hub also serves /catalog so that a fetch can run while the feedback is still unfinished.
TEST(Feedback, ASlowLogNeverHoldsTheNetwork) {
    HubServer hub(200, [](httplib::Server& http) {
        http.Get("/catalog",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "text/plain"); });
    });
    NetHarness h;
    h.ctx.vendor_origin = hub.origin();
    // A log that nobody reads yet: an opener that waited for a reader would hold the outcome line.
    const std::string log = h.home() + "/state/korvelin-launcher/logs/launcher.log";
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    // A FIFO with no reader stands where the log file goes. with_diagnostics is false, so the only
    // way send_feedback touches it is through its own outcome line.
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);

    FeedbackRequest request;
    request.kind = "logs";
    request.version = "1.0.7";
    request.with_diagnostics = false;
    // The promise is shared with the callback, so a callback that fires after a failed assertion
    // has ended the test still finds it alive.
    auto feedback = std::make_shared<std::promise<CommandResult>>();
    korvelin::commands::send_feedback(h.ctx, request, [feedback](CommandResult r) { feedback->set_value(r); });
    // Waiting for the post makes sure the form has left before the fetch below is started.
    ASSERT_EQ(hub.wait_for(1).size(), 1u);

    // Meanwhile other requests are served.
    const auto fetched = korvelin::test::await_fetch(h.ctx, hub.origin() + "/catalog", std::chrono::seconds(5));
    // Whatever still waits on it is let through.
    const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
    // Opening the read end without blocking releases any writer waiting on the FIFO, so the
    // feedback can finish. It then gets 10 seconds to answer.
    ASSERT_GE(reader, 0);
    auto answered = feedback->get_future();
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ::close(reader);
    // The fetch result was taken before the reader was opened. Having a value therefore shows it
    // was served while the log write was stuck.
    ASSERT_TRUE(fetched.has_value()) << "the network waited behind the log";
    EXPECT_TRUE(fetched->success);
    EXPECT_TRUE(answered.get().success);
}

}  // namespace
#endif
