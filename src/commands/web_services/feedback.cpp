/*
 * Sends a support report to the hub endpoint as a form-encoded POST. send_feedback trims each
 * free-text field with trim_and_cut to its own character cap. It adds a diagnostics block made of
 * system_line and the launcher's log tail, then hands the request to net::exchange. The response
 * head is routed through on_worker, so the completion lambda runs on a runtime worker, logs the
 * outcome and calls done with a success or failure CommandResult. Text is walked one UTF-8 scalar
 * at a time, so ill-formed bytes count as single characters rather than being dropped.
 */
#include "commands/web_services/feedback.h"

#include <chrono>
#include <cstdint>

#include "commands/web_services/tracking.h"
#include "log.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "utf8_scan.h"

namespace korvelin::commands {

namespace {

constexpr std::size_t kLogTailLines = 50;
// These caps are counted in Unicode scalar values, not bytes, as trim_and_cut counts them.
constexpr std::size_t kMessageLimit = 2000;
constexpr std::size_t kNameLimit = 100;
constexpr std::size_t kContactLimit = 120;
constexpr std::size_t kSubjectLimit = 64;

#if defined(_WIN32)
constexpr const char* kSystem = "windows";
#elif defined(__APPLE__)
constexpr const char* kSystem = "macos";
#elif defined(__linux__)
constexpr const char* kSystem = "linux";
#else
constexpr const char* kSystem = "unknown";
#endif

#if defined(__x86_64__) || defined(_M_X64)
constexpr const char* kArchitecture = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr const char* kArchitecture = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
constexpr const char* kArchitecture = "x86";
#else
constexpr const char* kArchitecture = "unknown";
#endif

struct Scalar {
    std::size_t size;  // bytes
    char32_t value;
};

// One scalar value at the start of a non-empty UTF-8 text; an ill-formed sequence counts as one
// character, U+FFFD.
Scalar next_scalar(std::string_view s) {
    // A well-formed sequence reports its byte length; otherwise the valid_prefix bytes are
    // consumed together as one U+FFFD.
    const Utf8Scan scan = utf8_scan_at(s);
    if (scan.length) return {scan.length, scan.value};
    return {scan.valid_prefix, 0xFFFD};
}

// These are the code points of Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string free_text(const std::optional<std::string>& value, std::size_t limit) {
    // An absent field becomes an empty string, so the form still carries its key with an empty
    // value.
    return value ? trim_and_cut(*value, limit) : std::string();
}

std::string diagnostics(const Env& env, std::optional<bool> with_diagnostics) {
    // Only an explicit false drops the block; an absent flag (nullopt) still sends diagnostics.
    if (with_diagnostics == false) return {};
    std::string text = system_line();
    // When the log tail cannot be read, the block is just the system line.
    if (auto tail = log::read_log_tail(env, kLogTailLines))
        text += "\n--- лог лаунчера (последние записи) ---\n" + *tail;
    return text;
}

}  // namespace

std::string trim_and_cut(std::string_view text, std::size_t limit) {
    // Find the first and the end of the last character that is not white space.
    std::size_t begin = text.size(), end = 0;
    // begin stays at text.size() until the first non-space scalar, and end tracks the end of the
    // last one. For example, "  ab " gives begin 2 and end 4.
    for (std::size_t at = 0; at < text.size();) {
        const auto scalar = next_scalar(text.substr(at));
        if (!is_white_space(scalar.value)) {
            if (begin == text.size()) begin = at;
            end = at + scalar.size;
        }
        at += scalar.size;
    }
    // Empty or all-white-space text leaves begin at size and end at 0, so the result is empty.
    if (begin >= end) return {};
    std::string_view kept = text.substr(begin, end - begin);
    std::size_t at = 0;
    // Advances whole scalars, so a cut never splits a multibyte sequence. For example, limit 2 on
    // "абв" (two bytes each) stops at byte 4 and keeps "аб".
    for (std::size_t count = 0; at < kept.size() && count < limit; ++count) at += next_scalar(kept.substr(at)).size;
    return std::string(kept.substr(0, at));
}

std::string system_line() { return std::string("ОС: ") + kSystem + " (" + kArchitecture + ")"; }

void send_feedback(Context& ctx, FeedbackRequest request, std::function<void(CommandResult)> done, OnThrow on_throw) {
    // Any kind other than "logs", including an empty one, is sent as "report".
    const std::string kind = request.kind == "logs" ? "logs" : "report";
    const std::string message = free_text(request.message, kMessageLimit);
    const std::string name = free_text(request.name, kNameLimit);
    const std::string contact = free_text(request.contact, kContactLimit);
    const std::string subject = free_text(request.subject, kSubjectLimit);

    net::Request post;
    post.method = net::Method::post;
    post.url = hub_endpoint(ctx);
    post.form = form_encode({{"action", "feedback"},
                             {"kind", kind},
                             {"version", request.version},
                             {"diagnostics", diagnostics(ctx.env, request.with_diagnostics)},
                             {"message", message},
                             {"name", name},
                             {"contact", contact},
                             {"subject", subject}});
    post.total_limit = ctx.report_limit;

    // The outcome is logged on a worker: the network thread only hands it over.
    runtime::Runtime& workers = ctx.runtime();
    // The lambda outlives this call, so it captures its own copies. The runtime hold lives as long
    // as the lambda, keeping the runtime busy until the answer is handled.
    auto finish = [env = ctx.env, kind, subject, done = std::move(done), hook = ctx.continuation_hook,
                   hold = workers.hold()](const Result<net::ResponseHead>& head) {
        // The hook, when set, runs first on every completion, before the outcome is judged.
        if (hook) hook();
        std::string failure;
        // A network error and any status outside 200..299 both fail; a 304, for example, is
        // reported as a failure.
        if (!head) failure = "Ошибка сети: " + head.error();
        else if (head.value().status < 200 || head.value().status > 299)
            failure = "Сервер ответил: HTTP " + net::status_text(head.value().status);
        if (!failure.empty()) {
            log::write_log(env, "ERROR", "Обращение не отправлено: " + failure);
            // The failure is both logged and passed to done; the return keeps the success branch
            // from running.
            return done(CommandResult::failed(failure));
        }
        log::write_log(env, "INFO", "Обращение отправлено (kind=" + kind + ", subject=" + subject + ")");
        done(CommandResult::ok(kind == "logs" ? "Логи отправлены в техподдержку" : "Отчёт отправлен в техподдержку"));
    };
    // on_worker moves finish onto a runtime worker; a throw from it goes to on_throw instead of
    // done.
    net::exchange(ctx.env, std::move(post),
                  on_worker<Result<net::ResponseHead>>(workers, std::move(on_throw), std::move(finish)));
}

}  // namespace korvelin::commands
