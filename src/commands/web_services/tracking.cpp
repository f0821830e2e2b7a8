/*
 * Builds and sends tracking posts whose outcome is never observed. form_encode serializes
 * name/value pairs byte by byte through append_encoded. post_track_event sends action, productId
 * and event as a POST to hub_endpoint from a spawned runtime task that drops the result. A runtime
 * hold stays alive until the exchange callback is destroyed. track_click and track_product_event
 * filter their input before posting.
 */
#include "commands/web_services/tracking.h"

#include <chrono>

#include "net/http_client.h"

namespace korvelin::commands {

namespace {

bool kept_as_is(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

void append_encoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (kept_as_is(c)) {
            out.push_back(ch);
        } else if (c == ' ') {
            // For example, "a b&c" encodes as "a+b%26c".
            out.push_back('+');
        } else {
            out.push_back('%');
            // Writes the high nibble then the low one, so byte 0xD0 becomes "%D0".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
}

}  // namespace

std::string hub_endpoint(const Context& ctx) { return ctx.vendor_origin + "/hub/api.php"; }

std::string form_encode(const std::vector<std::pair<std::string_view, std::string_view>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // The separator goes only between pairs; an empty field list yields an empty string.
        if (!out.empty()) out.push_back('&');
        append_encoded(out, name);
        out.push_back('=');
        append_encoded(out, value);
    }
    return out;
}

void post_track_event(Context& ctx, std::string product_id, std::string event) {
    auto& runtime = ctx.runtime();
    // The hold is taken before spawning, so the runtime is not seen as idle between this call and
    // the task's start.
    auto hold = runtime.hold();
    net::Request request;
    request.method = net::Method::post;
    request.url = hub_endpoint(ctx);
    request.form = form_encode({{"action", "track"}, {"productId", product_id}, {"event", event}});
    request.total_limit = ctx.tracking_limit;
    runtime.spawn([env = ctx.env, request = std::move(request), hold = std::move(hold)]() mutable {
        // The outcome is dropped whatever it is; only the hold lives until the end.
        net::exchange(env, std::move(request), [hold = std::move(hold)](Result<net::ResponseHead>) {});
    });
}

void track_click(Context& ctx, const std::string& id, const std::string& kind) {
    if (id.empty()) return;
    // Any other kind, and an empty id, posts nothing.
    if (kind == "link") return post_track_event(ctx, id, "link-click");
    if (kind == "banner") return post_track_event(ctx, id, "banner-click");
}

void track_product_event(Context& ctx, const std::optional<std::string>& product_id, const std::string& event) {
    // The "launcher" id is never tracked.
    if (!product_id || product_id->empty() || *product_id == "launcher") return;
    post_track_event(ctx, *product_id, event);
}

}  // namespace korvelin::commands
