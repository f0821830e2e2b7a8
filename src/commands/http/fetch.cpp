/*
 * Fetches an http or https address whole and hands the page its body as text, with invalid UTF-8
 * replaced. The network callback only moves the response onto a runtime worker, where finish turns
 * it into a FetchResult; an empty or non-http address is answered at once on the caller's thread,
 * with status 0.
 */
#include "commands/http/fetch.h"

#include "net/http_client.h"

namespace korvelin::commands {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed sequence at the start of `s`, or 0; `valid_prefix` gets how
// many leading bytes could still begin a well-formed sequence (the maximal subpart).
std::size_t sequence_length(std::string_view s, std::size_t& valid_prefix) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    valid_prefix = 1;
    if (b0 < 0x80) return 1;
    std::size_t need;
    // These narrowed second-byte ranges exclude overlong forms (E0 below A0, F0 below 90),
    // surrogates (ED above 9F) and code points beyond U+10FFFF (F4 above 8F).
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        // C0, C1, F5 to FF and stray continuation bytes cannot begin a sequence, so one byte is
        // replaced.
        return 0;
    }
    for (std::size_t i = 1; i < need; ++i) {
        // A sequence cut off by the end of the input is replaced as one run of the bytes seen so
        // far.
        if (i >= s.size()) return 0;
        const auto b = static_cast<unsigned char>(s[i]);
        const bool ok = i == 1 ? (b >= low && b <= high) : is_continuation(b);
        if (!ok) return 0;
        valid_prefix = i + 1;
    }
    return need;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t prefix = 0;
        if (const auto n = sequence_length(bytes, prefix)) {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        } else {
            out.append(kReplacement);
            // For E2 82 41: E2 needs three bytes, 82 is in range so the prefix is 2, 41 is no
            // continuation; E2 82 become one replacement and 41 is decoded next as "A".
            bytes.remove_prefix(prefix);
        }
    }
    return out;
}

void fetch_url(Context& ctx, std::string url, std::function<void(ipc::FetchResult)> done) {
    if (url.empty()) return done({false, "Пустой URL", 0});
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return done({false, "Поддерживаются только http/https", 0});

    net::Request request;
    request.url = std::move(url);
    request.total_limit = ctx.fetch_limit;
    // The answer is decoded on a worker: the network thread only hands the response over.
    runtime::Runtime& workers = ctx.runtime();
    auto finish = [done = std::move(done), hold = workers.hold()](const net::WholeResponse& response) {
        // No head means no response arrived; a missing error text leaves only the message's
        // prefix.
        if (!response.head) return done({false, "Ошибка сети: " + response.error.value_or(""), 0});
        const auto status = static_cast<std::uint16_t>(response.head->status);
        if (response.error) return done({false, "Ошибка чтения ответа: " + *response.error, status});
        // Only status 200 counts as success, but any other status still carries its decoded body.
        done({status == 200, decode_utf8_lossy(response.body), status});
    };
    net::fetch_whole(ctx.env, std::move(request), [&workers, finish = std::move(finish)](net::WholeResponse response) {
        workers.spawn([finish, response = std::move(response)] { finish(response); });
    });
}

}  // namespace korvelin::commands
