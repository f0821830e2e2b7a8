/*
 * Builds each request's curl state and hands it to the network loop, with two ready sinks built on
 * the BodySink protocol. start parses the address and fills a detail::Transfer (id, deadline,
 * stall limit, sink). apply_common_settings then configures the easy handle, and ownership passes
 * to detail::add_transfer. Any failure before that goes straight to the sink's on_end on the
 * caller's thread. After each sink call the transfer waits until one Continuation call says
 * whether to read on or to drop the rest.
 */
#include "net/http_client.h"

#include <algorithm>
#include <limits>

#include "net/address.h"
#ifndef _WIN32
#include "net/ca_bundle.h"
#endif
#include "net/http_status.h"
#include "net/network_loop.h"
#include "net/proxy.h"
#include "platform/clock.h"

namespace korvelin::net {

namespace {

// Passed as CURLOPT_BUFFERSIZE, it caps how many bytes curl hands to the write callback at once.
constexpr long kReceiveBuffer = 256 * 1024;

#ifndef _WIN32
// CURL_BLOB_NOCOPY makes curl read the compiled-in bundle where it lies; the const_cast only
// satisfies the field's type.
curl_blob bundle_blob() {
    const auto bundle = ca_bundle();
    return curl_blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_NOCOPY};
}
#endif

// Every setting is spelled out, so that nothing falls back to curl's defaults or to the
// process environment (proxies, certificate locations).
void apply_common_settings(detail::Transfer& t, const Address& address, const Request& request,
                           const ProxySettings& proxy) {
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, address.url.c_str());
    // Lets the loop find this Transfer again from the bare easy handle when curl reports the
    // transfer done.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    // The loop reads this buffer's text to tell an oversized head or a non-numeric Content-Length
    // from other failures.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer);
    // Transfers run on the network thread, where curl must not use signals for its timeouts.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the network thread itself: only the statuses that mean one, and
    // each address of the chain with the proxy of its own scheme.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);

    // A fresh connection, name resolution and TLS handshake for every request.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);

    // Bodies as they arrive: no compression asked for, nothing decoded.
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);

#ifdef _WIN32
    // Schannel: the system's certificate store, as every Windows program trusts it.
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_PROXY_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_PROXY_CAPATH, nullptr);
#else
    // Only the compiled-in roots are trusted, for servers and proxies alike.
    auto blob = bundle_blob();
    // Clearing the file and directory keeps curl's build-time default locations from joining the
    // blob in the trust set.
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(e, CURLOPT_PROXY_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_PROXY_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_PROXY_CAINFO_BLOB, &blob);
#endif
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);

    // Both set always: an empty proxy means direct, and curl then reads no variable itself.
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    // Keeps a proxy tunnel's CONNECT answer away from the header callback, so only the server's
    // own response blocks are seen there.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    // The list is stored on the Transfer because curl keeps using it while the handle lives.
    t.headers = detail::request_headers(request.method);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    if (request.method == Method::head) curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    if (request.method == Method::post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.form.size()));
        // The size is set first so that curl copies the whole form, NUL bytes included; the copy
        // means the request may go away once start returns.
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.form.c_str());
    }

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, detail::on_header_line);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, detail::on_body_bytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    // Runs once the connection, TLS and any tunnel are ready, just before sending; the stall clock
    // starts there, so time spent connecting is bounded only by the connect limit.
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, detail::on_connected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);

    // A zero limit would mean curl's default, so values below 1 ms become 1 ms.
    if (request.connect_limit)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::max<long long>(1, request.connect_limit->count())));
}

// Sink for exchange: keeps the head and releases at once. A released transfer ends with no error
// text, so on_end hands over the head; only when no head came does the error, or "no response", go
// out.
class HeadOnly final : public BodySink {
public:
    explicit HeadOnly(std::function<void(Result<ResponseHead>)> done) : done_(std::move(done)) {}
    void on_head(const ResponseHead& head, Continuation next) override {
        head_ = head;
        next.release();
    }
    void on_piece(std::string, Continuation next) override { next.release(); }
    void on_end(std::optional<std::string> error) override {
        if (head_) done_(*head_);
        else done_(fail(error.value_or("no response")));
    }

private:
    std::function<void(Result<ResponseHead>)> done_;
    std::optional<ResponseHead> head_;
};

class Whole final : public BodySink {
public:
    Whole(std::uint64_t limit, std::function<void(WholeResponse)> done) : limit_(limit), done_(std::move(done)) {}
    void on_head(const ResponseHead& head, Continuation next) override {
        response_.head = head;
        // An unparsable length gives none, so only the per-piece count applies. With a limit of
        // 1000, "1500" is refused before any body byte is read.
        const auto announced = head.content_length ? parse_content_length(*head.content_length) : std::nullopt;
        if (announced && *announced > limit_) return too_large(next);
        next.take_body();
    }
    void on_piece(std::string piece, Continuation next) override {
        response_.size += piece.size();
        // With a limit of 1000, pieces of 600 and 500 bring the size to 1100, and the second piece
        // ends the read.
        if (response_.size > limit_) return too_large(next);
        // Kept as it came: nothing arrived is copied, and the transfer gathers the next piece anew.
        response_.pieces.push_back(std::move(piece));
        next.take_body();
    }
    void on_end(std::optional<std::string> error) override {
        // The too-large text set earlier wins over what the end reports.
        if (!response_.error) response_.error = std::move(error);
        done_(std::move(response_));
    }

private:
    // Only reached after on_head has stored the head, which the error text reads; the head stays
    // for the caller.
    void too_large(const Continuation& next) {
        response_.error = "response body larger than " + std::to_string(limit_) + " bytes for url (" +
                          response_.head->url + ")";
        response_.pieces = {};
        response_.size = 0;
        next.release();
    }

    std::uint64_t limit_;
    std::function<void(WholeResponse)> done_;
    WholeResponse response_;
};

}  // namespace

Continuation::Continuation(std::uint64_t transfer, std::shared_ptr<std::atomic<bool>> used)
    : transfer_(transfer), used_(std::move(used)) {}

// exchange returns the flag's old value, so of all copies only the first take_body or release
// posts anything.
void Continuation::take_body(std::string spent) const {
    if (!used_->exchange(true)) detail::resume_transfer(transfer_, true, std::move(spent));
}

void Continuation::release() const {
    if (!used_->exchange(true)) detail::resume_transfer(transfer_, false);
}

void start(const Env& env, Request request, std::shared_ptr<BodySink> sink) {
    auto address = parse_address(request.url);
    if (!address) return sink->on_end(address.error() + " for url (" + request.url + ")");
    auto transfer = std::make_unique<detail::Transfer>();
    transfer->id = detail::next_transfer_id();
    transfer->url = address.value().url;
    transfer->sink = std::move(sink);
    transfer->env = env;
    transfer->method = request.method;
    // The deadline is fixed now, so each redirect or retry only gets what is left of the limit.
    if (request.total_limit) {
        transfer->limit = *request.total_limit;
        transfer->deadline = platform::steady_time() + *request.total_limit;
    }
    transfer->stall_limit = request.stall_limit;
    transfer->easy = curl_easy_init();
    if (!transfer->easy) {
        auto failed = std::move(transfer->sink);
        return failed->on_end("client error: the HTTP client cannot be created for url (" + request.url + ")");
    }
    apply_common_settings(*transfer, address.value(), request, proxy_for(env, address.value().scheme));
    // If the network thread cannot be started, add_transfer ends the sink itself.
    detail::add_transfer(std::move(transfer));
}

void shutdown() { detail::stop_network(); }

void exchange(const Env& env, Request request, std::function<void(Result<ResponseHead>)> done) {
    start(env, std::move(request), std::make_shared<HeadOnly>(std::move(done)));
}

void fetch_whole(const Env& env, Request request, std::uint64_t body_limit, std::function<void(WholeResponse)> done) {
    start(env, std::move(request), std::make_shared<Whole>(body_limit, std::move(done)));
}

// "+42" gives 42; "" or "+" give none, as does any non-digit. The check keeps n*10+digit within
// range: "18446744073709551615" passes, while "18446744073709551616" fails on its last digit.
std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

std::string status_error_text(const ResponseHead& head) {
    // Every status below 500 gets the client-error label; for example, 404 reads "HTTP status
    // client error (404 Not Found) for url (...)".
    const char* kind = head.status >= 500 ? "HTTP status server error" : "HTTP status client error";
    return std::string(kind) + " (" + status_text(head.status) + ") for url (" + head.url + ")";
}

}  // namespace korvelin::net
