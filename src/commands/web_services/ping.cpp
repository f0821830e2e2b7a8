/*
 * Measures reachability with a HEAD request. ping_host picks the target and sends it under the
 * probe byte cap. It answers the steady-clock milliseconds from sending to the response head, or a
 * failure for a network error or a 4xx/5xx status.
 */
#include "commands/web_services/ping.h"

#include <chrono>

#include "log.h"
#include "net/http_client.h"
#include "platform/clock.h"

namespace korvelin::commands {

namespace {

std::string probe_target(const Context& ctx, std::optional<std::string> url) {
    // An explicit URL wins over the variable and the default.
    if (url) return std::move(*url);
    // Read at every call, so that a change of the variable shows at the next probe.
    if (auto value = ctx.env.var("VITE_CONTENT_URL"); value && log::is_valid_utf8(*value)) return *value;
    // Used when the variable is unset or not valid UTF-8.
    return ctx.vendor_origin + "/download/content.json";
}

}  // namespace

void ping_host(Context& ctx, std::optional<std::string> url, std::function<void(Result<std::uint64_t>)> done) {
    net::Request request;
    request.method = net::Method::head;
    request.url = probe_target(ctx, std::move(url));
    request.total_limit = ctx.probe_limit;
    const auto started = platform::steady_time();
    net::exchange(ctx.env, std::move(request),
                  [done = std::move(done), started, hold = ctx.runtime().hold()](Result<net::ResponseHead> head) {
        if (!head) return done(fail(head.error()));
        // Only 4xx and 5xx count as unreachable; a 3xx answer still yields a time.
        if (head.value().status >= 400 && head.value().status <= 599)
            return done(fail(net::status_error_text(head.value())));
        const auto elapsed = platform::steady_time() - started;
        // duration_cast truncates, so 12.9 ms is answered as 12.
        done(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    });
}

}  // namespace korvelin::commands
