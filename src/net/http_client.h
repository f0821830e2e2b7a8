#pragma once
// The launcher's one HTTP client. Every request gets its own client state with the common
// settings (HTTP/1.1, the compiled-in root certificates or, on Windows, the system's store, Accept "*/*" and no
// User-Agent, at most 10 redirects, no compression, proxies from the environment, a fresh connection each time) and is
// driven by the network thread, so nobody blocks while it waits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "env.h"
#include "result.h"

namespace korvelin::net {

enum class Method { get, head, post };

struct Request {
    Method method = Method::get;
    std::string url;
    std::string form;  // a post's body, already form-encoded
    /// Limit of the whole exchange (resolving, connecting, TLS, sending, receiving), counted from
    /// `start`: every redirect followed gets only what is left of it. None: no limit.
    std::optional<std::chrono::milliseconds> total_limit;
    /// Limit of making each connection of the chain (resolving, connecting, TLS, a proxy's
    /// tunnel). None: the client's own.
    std::optional<std::chrono::milliseconds> connect_limit;
    /// Once connected, the exchange ends when the server sends nothing for this long while it is
    /// waited for; time in which the head or the body waits for its sink does not count. Only
    /// body bytes count as something sent: the whole head (interim answers and redirects
    /// included) must arrive within this long of each connection. None: no limit.
    std::optional<std::chrono::milliseconds> stall_limit;
};

/// The final response's head, after the redirects that were followed.
struct ResponseHead {
    unsigned status = 0;
    std::string url;  // the address that gave this response
    std::optional<std::string> content_length;
};

/// A body piece is handed over once it reaches this size or has been gathering this long.
inline constexpr std::size_t kPieceLimit = 1 << 20;
inline constexpr std::chrono::milliseconds kPieceWindow{100};

/// Lets a paused transfer go on. Copies share one state; only the first call counts.
/// Callable from any thread.
class Continuation {
public:
    Continuation(std::uint64_t transfer, std::shared_ptr<std::atomic<bool>> used);
    /// Hands over the next body piece (or the end) when there is one. A piece handed back
    /// as `spent` lends its memory to a later one.
    void take_body(std::string spent = {}) const;
    /// Drops the rest of the body unread and closes the connection; the sink then sees its end.
    void release() const;

private:
    std::uint64_t transfer_;
    std::shared_ptr<std::atomic<bool>> used_;
};

/// What a request's response goes to. Called on the network thread (or at once from `start` when
/// the request cannot begin): keep it short, and do blocking work elsewhere. The transfer waits after each call until
/// its continuation is used.
class BodySink {
public:
    virtual ~BodySink() = default;
    virtual void on_head(const ResponseHead& head, Continuation next) = 0;
    /// One piece of the body, in order.
    virtual void on_piece(std::string piece, Continuation next) = 0;
    /// Called exactly once, last: none when the body ended or was released, else the client's
    /// error text, which names the address ("... for url (<address>)"). Also when no head came.
    virtual void on_end(std::optional<std::string> error) = 0;
};

/// Starts the request on the network thread and returns at once.
void start(const Env& env, Request request, std::shared_ptr<BodySink> sink);

/// At the process's end, before the runtime is stopped: ends and joins the network thread.
/// Transfers still running are dropped with their sinks, unanswered, and so is any later request.
void shutdown();

/// Sends the request and gives the final response's head, releasing the body unread;
/// or the client's error text when no response arrived.
void exchange(const Env& env, Request request, std::function<void(Result<ResponseHead>)> done);

/// A request whose body is read whole into memory, kept as the pieces in which it came (so that
/// gathering it never copies what has arrived).
struct WholeResponse {
    std::optional<ResponseHead> head;  // none: no response arrived
    std::vector<std::string> pieces;
    std::uint64_t size = 0;            // of all pieces
    std::optional<std::string> error;  // with a head: reading the body failed
};
/// A body larger than `body_limit` bytes (announced or received) is not read on: its error
/// says so, and the pieces read so far are dropped.
void fetch_whole(const Env& env, Request request, std::uint64_t body_limit, std::function<void(WholeResponse)> done);

/// The announced length: a decimal unsigned 64-bit number in visible ASCII, a leading "+" allowed.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

/// The client's error text for a response status (as a probe reports a 4xx or 5xx answer).
std::string status_error_text(const ResponseHead& head);

}  // namespace korvelin::net
