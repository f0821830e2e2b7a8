#include "net/network_loop.h"

#include "net/address.h"
#include "net/proxy.h"
#include "platform/clock.h"
#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace korvelin::net::detail {

namespace {

// The loop's time, read from the platform.
struct Clock {
    using time_point = std::chrono::steady_clock::time_point;
    static time_point now() { return platform::steady_time(); }
};

constexpr unsigned kMaxRedirects = 10;

struct Resume {
    std::uint64_t id;
    bool take_body;
    std::string spent;
};
using Message = std::variant<std::unique_ptr<Transfer>, Resume>;

std::string timed_out_text(const Transfer& t) {
    return "Operation timed out after " + std::to_string(t.limit.count()) + " milliseconds";
}

std::string effective_url(const Transfer& t) {
    char* effective = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    return effective && *effective ? effective : t.url;
}

// The client's text for a header line over its limit is that of memory running out, and for a
// whole head over its limit a pair of sizes: neither tells the user what happened.
std::string failure_text(const Transfer& t, CURLcode code, const std::string& url) {
    const std::string_view detail = t.error_buffer;
    const bool head_too_large = (code == CURLE_OUT_OF_MEMORY && detail.empty()) ||
                                (code == CURLE_RECV_ERROR && detail.starts_with("Too large response headers"));
    if (t.in_block && head_too_large) return error_text(code, "заголовки ответа сервера слишком велики", url);
    return error_text(code, t.error_buffer, url);
}

// When the stall limit of a transfer runs out: none while it is not waiting for its server
// (connecting, which the connect limit bounds; held back for its sink, which holds its head or
// a full piece; ended). Until the final head is whole the clock runs from the connection: header
// lines, interim answers and a redirect's body keep nobody waiting for ever.
std::optional<Clock::time_point> stall_due(const Transfer& t) {
    if (!t.stall_limit || !t.connected || t.finished || t.paused || t.head_pending || t.released) return std::nullopt;
    return t.last_heard + *t.stall_limit;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Header names are ASCII: the process locale (a Turkish one lowers "I" otherwise) must not decide.
bool same_name(std::string_view a, std::string_view b) { return platform::equals_ascii_nocase(a, b); }

class NetworkLoop {
public:
    /// None when its thread cannot be started (a process or thread limit); a later call tries again.
    static NetworkLoop* shared(std::string* failure = nullptr) {
        std::lock_guard guard(instance_mutex());
        if (!instance()) {
            try {
                instance() = new NetworkLoop();
            } catch (const std::system_error& e) {
                if (failure) *failure = e.what();
                return nullptr;
            }
        }
        return instance();
    }

    /// Ends the thread of the loop, if there is one, and waits for it.
    static void stop_shared() {
        NetworkLoop* loop;
        {
            std::lock_guard guard(instance_mutex());
            loop = instance();
        }
        if (loop) loop->stop();
    }

    void post(Message message) {
        std::lock_guard guard(mutex_);
        // Once stopped, a message is dropped (a transfer with its sink, unanswered).
        if (stopping_ || !multi_) return;
        inbox_.push_back(std::move(message));
        curl_multi_wakeup(multi_);  // under the lock: the handle is never cleaned up meanwhile
    }

private:
    // Never deleted: the thread is stopped and joined at the process's end.
    static NetworkLoop*& instance() {
        static NetworkLoop* loop = nullptr;
        return loop;
    }
    static std::mutex& instance_mutex() {
        static std::mutex m;
        return m;
    }

    NetworkLoop() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            curl_multi_cleanup(multi_);
            curl_global_cleanup();
            throw;
        }
    }

    void stop() {
        {
            std::lock_guard guard(mutex_);
            if (stopping_) return;
            stopping_ = true;
            if (multi_) curl_multi_wakeup(multi_);
        }
        if (thread_.joinable()) thread_.join();
    }

    bool stopping() {
        std::lock_guard guard(mutex_);
        return stopping_;
    }

    void run() {
        while (!stopping()) {
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg == CURLMSG_DONE) finished(msg->easy_handle, msg->data.result);
            }
            drain_inbox();
            flush_due_pieces();
            end_stalled();
            curl_multi_poll(multi_, nullptr, 0, poll_timeout_ms(), nullptr);
        }
        // Transfers still running are dropped with their sinks; nobody hears their end.
        for (auto& [id, t] : transfers_)
            if (!t->finished) curl_multi_remove_handle(multi_, t->easy);
        transfers_.clear();
        std::vector<Message> left;
        std::lock_guard guard(mutex_);
        left.swap(inbox_);
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }

    void drain_inbox() {
        std::vector<Message> messages;
        {
            std::lock_guard guard(mutex_);
            messages.swap(inbox_);
        }
        for (auto& message : messages) {
            if (auto* added = std::get_if<std::unique_ptr<Transfer>>(&message)) {
                Transfer* t = added->get();
                transfers_[t->id] = std::move(*added);
                if (!arm_time_limit(*t)) {
                    t->finished = true;
                    t->failure = error_text(CURLE_OPERATION_TIMEDOUT, timed_out_text(*t).c_str(), t->url);
                    conclude(t->id);
                } else if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
                    t->finished = true;
                    t->failure = error_text(CURLE_FAILED_INIT, nullptr, t->url);
                    conclude(t->id);
                }
            } else {
                auto& resume = std::get<Resume>(message);
                on_resume(resume.id, resume.take_body, std::move(resume.spent));
            }
        }
    }

    void on_resume(std::uint64_t id, bool take_body, std::string spent) {
        auto it = transfers_.find(id);
        if (it == transfers_.end()) return;
        Transfer* t = it->second.get();
        if (spent.capacity() > t->spare.capacity()) t->spare = std::move(spent);
        t->with_sink = false;
        if (std::exchange(t->head_pending, false)) t->last_heard = Clock::now();  // the body is awaited from now
        if (!take_body) {
            t->released = true;
            return conclude(id);
        }
        if (t->finished) {
            if (!t->piece.empty()) return hand_off_piece(*t);
            return conclude(id);
        }
        // The piece gathered meanwhile goes at once when it is due.
        if (!t->piece.empty() &&
            (t->paused || t->piece.size() >= kPieceLimit || Clock::now() - t->piece_started >= kPieceWindow))
            hand_off_piece(*t);
        if (t->paused) {
            t->paused = false;
            t->last_heard = Clock::now();  // the server was not waited for meanwhile
            // Hands the held-back data to the write callback again, right here.
            curl_easy_pause(t->easy, CURLPAUSE_CONT);
        }
    }

    void finished(CURL* easy, CURLcode code) {
        Transfer* t = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
        if (!t) return;
        curl_multi_remove_handle(multi_, easy);
        if (code == CURLE_OK && t->redirecting && !t->released) {
            if (auto failure = follow(*t); !failure) return;  // on its way to the next address
            else t->failure = std::move(failure);
            t->finished = true;
            return conclude(t->id);
        }
        if (code != CURLE_OK && ask_again_without_length(*t, code)) return;
        t->finished = true;
        if (t->released) return conclude(t->id);
        if (code != CURLE_OK) {
            t->failure = failure_text(*t, code, effective_url(*t));
        } else if (!t->head_delivered) {
            deliver_head(*t);
            return;
        }
        if (t->with_sink) return;  // the rest follows when the sink is done with what it holds
        if (!t->piece.empty()) return hand_off_piece(*t);
        conclude(t->id);
    }

    /// What the transfer knew of its last response, forgotten as it asks again.
    static void start_over(Transfer& t) {
        t.connected = false;
        t.in_block = false;
        t.redirecting = false;
        t.block_has_location = false;
        t.block_content_length.reset();
    }

    /// The client refuses a response whose Content-Length is no number before any of its head is
    /// seen, where such a length means none: the same address is asked once more with the length
    /// not read, and the body runs to the end of the connection. Only requests that may be
    /// repeated; true when it went.
    bool ask_again_without_length(Transfer& t, CURLcode code) {
        if (code != CURLE_WEIRD_SERVER_REPLY || t.length_ignored || t.released || t.head_delivered ||
            t.method == Method::post || !std::string_view(t.error_buffer).starts_with("Invalid Content-Length"))
            return false;
        if (!arm_time_limit(t)) return false;
        curl_easy_setopt(t.easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        if (curl_multi_add_handle(multi_, t.easy) != CURLM_OK) return false;
        t.length_ignored = true;
        start_over(t);
        t.error_buffer[0] = '\0';
        return true;
    }

    /// Sends the request again to the redirect's target; the error text when it cannot go.
    std::optional<std::string> follow(Transfer& t) {
        char* from = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &from);
        const std::string current = from && *from ? from : t.url;
        if (t.redirects >= kMaxRedirects)
            return error_text(CURLE_TOO_MANY_REDIRECTS, "Maximum (10) redirects followed", current);
        // The next address gets only what is left of the limit, not a limit of its own.
        if (!arm_time_limit(t)) return error_text(CURLE_OPERATION_TIMEDOUT, timed_out_text(t).c_str(), current);
        char* next = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &next);
        if (!next || !*next) return error_text(CURLE_URL_MALFORMAT, nullptr, current);
        auto address = parse_address(next);
        if (!address) return address.error() + " for url (" + next + ")";
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        ++t.redirects;
        start_over(t);

        CURL* e = t.easy;
        if (t.length_ignored) {
            t.length_ignored = false;
            curl_easy_setopt(e, CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
        }
        curl_easy_setopt(e, CURLOPT_URL, address.value().url.c_str());
        const auto proxy = proxy_for(t.env, address.value().scheme);
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.proxy.c_str());
        curl_easy_setopt(e, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
        // As browsers do: a form posted to 301, 302 or 303 goes on as a GET; 307 and 308 keep it.
        if (t.method == Method::post && (status == 301 || status == 302 || status == 303)) {
            t.method = Method::get;
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
            curl_slist_free_all(t.headers);
            t.headers = request_headers(t.method);
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
        }
        if (curl_multi_add_handle(multi_, e) != CURLM_OK) return error_text(CURLE_FAILED_INIT, nullptr, t.url);
        return std::nullopt;
    }

    void flush_due_pieces() {
        const auto now = Clock::now();
        for (auto& [id, t] : transfers_) {
            if (!t->with_sink && !t->finished && !t->piece.empty() && now - t->piece_started >= kPieceWindow)
                hand_off_piece(*t);
        }
    }

    // A transfer that waits for its server and hears nothing for its stall limit ends as one
    // whose time ran out.
    void end_stalled() {
        const auto now = Clock::now();
        std::vector<std::uint64_t> stalled;
        for (const auto& [id, t] : transfers_)
            if (const auto due = stall_due(*t); due && now >= *due) stalled.push_back(id);
        for (const auto id : stalled) stall_out(*transfers_.at(id));
    }

    void stall_out(Transfer& t) {
        const std::string url = effective_url(t);
        curl_multi_remove_handle(multi_, t.easy);
        t.finished = true;
        const std::string text = "Operation timed out: nothing received for " + std::to_string(t.stall_limit->count()) +
                                 " milliseconds";
        t.failure = error_text(CURLE_OPERATION_TIMEDOUT, text.c_str(), url);
        if (t.with_sink) return;  // the end follows once the sink hands back what it holds
        if (!t.piece.empty()) return hand_off_piece(t);
        conclude(t.id);
    }

    int poll_timeout_ms() const {
        auto wait = std::chrono::milliseconds(1000);
        const auto now = Clock::now();
        for (const auto& [id, t] : transfers_) {
            if (const auto due = stall_due(*t))
                wait = std::min(wait, std::max(std::chrono::ceil<std::chrono::milliseconds>(*due - now),
                                               std::chrono::milliseconds(0)));
            if (t->with_sink || t->piece.empty()) continue;
            const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(t->piece_started + kPieceWindow -
                                                                                   now);
            wait = std::min(wait, std::max(due, std::chrono::milliseconds(0)));
        }
        return static_cast<int>(wait.count()) + (wait.count() > 0 ? 1 : 0);
    }

    void conclude(std::uint64_t id) {
        auto it = transfers_.find(id);
        if (it == transfers_.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        transfers_.erase(it);
        if (!t->finished) curl_multi_remove_handle(multi_, t->easy);
        auto sink = std::move(t->sink);
        auto failure = t->released ? std::nullopt : std::move(t->failure);
        t.reset();  // the client state is gone before the sink hears the end
        sink->on_end(std::move(failure));
    }

    std::mutex mutex_;
    std::vector<Message> inbox_;
    bool stopping_ = false;
    CURLM* multi_ = nullptr;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;  // only the network thread touches these
    std::thread thread_;

public:
    static void hand_off_piece(Transfer& t) {
        t.with_sink = true;
        std::string piece = std::move(t.piece);
        t.piece = std::string();
        t.sink->on_piece(std::move(piece), Continuation(t.id, std::make_shared<std::atomic<bool>>(false)));
    }

    static void deliver_head(Transfer& t) {
        ResponseHead head;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        head.status = static_cast<unsigned>(status);
        char* effective = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
        head.url = effective ? effective : t.url;
        head.content_length = t.block_content_length;
        if (head.content_length) t.announced = parse_content_length(*head.content_length).value_or(0);
        t.head_delivered = true;
        t.with_sink = true;
        t.head_pending = true;
        t.sink->on_head(head, Continuation(t.id, std::make_shared<std::atomic<bool>>(false)));
    }
};

}  // namespace

Transfer::~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
}

void add_transfer(std::unique_ptr<Transfer> transfer) {
    std::string failure;
    if (auto* loop = NetworkLoop::shared(&failure)) return loop->post(std::move(transfer));
    // Nothing can drive the request: it ends as a request whose client cannot be created.
    auto sink = std::move(transfer->sink);
    const std::string url = transfer->url;
    transfer.reset();
    sink->on_end("client error: the network thread cannot be started (" + failure + ") for url (" + url + ")");
}

void stop_network() { NetworkLoop::stop_shared(); }

void resume_transfer(std::uint64_t id, bool take_body, std::string spent) {
    if (auto* loop = NetworkLoop::shared()) loop->post(Resume{id, take_body, std::move(spent)});
}

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

curl_slist* request_headers(Method method) {
    curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
    headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip before a form
    if (method == Method::post) headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    return headers;
}

std::uint64_t next_transfer_id() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

bool arm_time_limit(Transfer& t) {
    if (!t.deadline) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*t.deadline - Clock::now());
    if (left.count() <= 0) return false;
    curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    return true;
}

std::string error_text(CURLcode code, const char* detail, const std::string& url) {
    std::string kind = detail && *detail ? detail : curl_easy_strerror(code);
    return kind + " for url (" + url + ")";
}

// Header lines of every response in the chain; only the final block is handed on.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t->released) return 0;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        t->in_block = true;
        t->block_has_location = false;
        t->block_content_length.reset();
        return length;
    }
    if (trim(line).empty()) {
        t->in_block = false;
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        const bool interim = status >= 100 && status < 200;
        t->redirecting = is_followed_redirect(status) && t->block_has_location;
        if (!interim && !t->redirecting && !t->head_delivered) NetworkLoop::deliver_head(*t);
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    const auto name = line.substr(0, colon);
    const auto value = trim(line.substr(colon + 1));
    if (same_name(name, "Location") && !value.empty()) t->block_has_location = true;
    if (same_name(name, "Content-Length")) t->block_content_length = std::string(value);
    return length;
}

size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t->released) return 0;
    if (t->redirecting) return length;  // a redirect's own body is nobody's, and no sign of progress
    t->last_heard = Clock::now();
    if (t->head_pending) {
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (!t->piece.empty() && t->piece.size() + length > kPieceLimit) {
        if (t->with_sink) {  // one piece with the sink, the next one full: wait
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        NetworkLoop::hand_off_piece(*t);
    }
    const auto now = Clock::now();
    if (t->piece.empty()) {
        t->piece_started = now;
        if (t->spare.capacity() > t->piece.capacity()) {
            t->piece = std::move(t->spare);
            t->piece.clear();
            t->spare = std::string();
        }
        t->piece.reserve(std::max(length,
                                  std::min<std::size_t>(kPieceLimit, t->announced ? t->announced : kPieceLimit)));
    }
    t->piece.append(data, length);
    if (!t->with_sink && (t->piece.size() >= kPieceLimit || now - t->piece_started >= kPieceWindow))
        NetworkLoop::hand_off_piece(*t);
    return length;
}

int on_connected(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    t->last_heard = Clock::now();
    return CURL_PREREQFUNC_OK;
}

}  // namespace korvelin::net::detail
