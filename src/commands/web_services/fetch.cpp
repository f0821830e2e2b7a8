#include "commands/web_services/fetch.h"

#include "commands/records.h"
#include "json_text.h"
#include "net/http_client.h"
#include "utf8_scan.h"

namespace korvelin::commands {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Where decoded text goes: the answer itself, or only the count of its bytes.
struct TextOut {
    std::string& out;
    void plain(std::string_view bytes) { out.append(bytes); }
    void escaped(std::string_view one) { append_json_escaped(out, one); }
};
struct TextCount {
    std::uint64_t size = 0;
    void plain(std::string_view bytes) { size += bytes.size(); }
    void escaped(std::string_view one) {
        std::string held;
        append_json_escaped(held, one);
        size += held.size();
    }
};

// Appends text to a JSON string literal as json_string escapes it, decoding as it goes.
template <class Out>
class LossyJsonText {
public:
    explicit LossyJsonText(Out& out) : out_(out) {}

    void append(std::string_view bytes) {
        // A sequence cut by the previous piece's end takes its next bytes from this one.
        while (!carry_.empty() && !bytes.empty()) {
            carry_.push_back(bytes.front());
            bytes.remove_prefix(1);
            const auto scan = utf8_scan_at(carry_);
            if (scan.cut) continue;
            std::string held;
            held.swap(carry_);
            if (scan.length) {
                out_.plain(held);
            } else {
                out_.plain(kReplacement);
                write(std::string_view(held).substr(scan.valid_prefix));
            }
        }
        write(bytes);
    }

    /// The body has ended: a sequence still cut is one invalid sequence.
    void finish() {
        if (!carry_.empty()) out_.plain(kReplacement);
        carry_.clear();
    }

private:
    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            // Runs of plain ASCII go at once.
            std::size_t plain = 0;
            while (plain < bytes.size()) {
                const auto c = static_cast<unsigned char>(bytes[plain]);
                if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
                ++plain;
            }
            out_.plain(bytes.substr(0, plain));
            bytes.remove_prefix(plain);
            if (bytes.empty()) return;
            const auto c = static_cast<unsigned char>(bytes.front());
            if (c < 0x80) {
                out_.escaped(bytes.substr(0, 1));
                bytes.remove_prefix(1);
                continue;
            }
            const auto scan = utf8_scan_at(bytes);
            if (scan.cut) {
                carry_.assign(bytes);
                return;
            }
            if (scan.length) {
                out_.plain(bytes.substr(0, scan.length));
                bytes.remove_prefix(scan.length);
            } else {
                out_.plain(kReplacement);
                bytes.remove_prefix(scan.valid_prefix);
            }
        }
    }

    Out& out_;
    std::string carry_;  // at most three bytes
};

}  // namespace

std::string fetch_answer_json(bool success, std::vector<std::string> pieces, std::uint16_t status) {
    // Measured first: control bytes grow sixfold as text, so a body within its cap could make
    // an answer of hundreds of megabytes.
    TextCount count;
    LossyJsonText counted(count);
    for (const auto& piece : pieces) counted.append(piece);
    counted.finish();
    if (count.size > kFetchTextLimit)
        return to_json(FetchResult{false,
                                   "Ошибка чтения ответа: ответ в виде текста занял бы " + std::to_string(count.size) +
                                       " байт, больше допустимых " + std::to_string(kFetchTextLimit),
                                   status});
    std::string out;
    out.reserve(static_cast<std::size_t>(count.size) + 64);
    out += success ? "{\"success\":true,\"data\":\"" : "{\"success\":false,\"data\":\"";
    TextOut into{out};
    LossyJsonText text(into);
    for (auto& piece : pieces) {
        text.append(piece);
        std::string().swap(piece);
    }
    text.finish();
    out += "\",\"status\":" + std::to_string(status) + "}";
    return out;
}

void fetch_url(Context& ctx, std::string url, std::function<void(std::string)> done, OnThrow on_throw) {
    auto answer = [&done](FetchResult r) { done(to_json(r)); };
    if (url.empty()) return answer({false, "Пустой URL", 0});
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return answer({false, "Поддерживаются только http/https", 0});

    net::Request request;
    request.url = std::move(url);
    request.total_limit = ctx.fetch_limit;
    // The answer is decoded on a worker: the network thread only hands the response over.
    runtime::Runtime& workers = ctx.runtime();
    auto finish =
        [done = std::move(done), hook = ctx.continuation_hook, hold = workers.hold()](net::WholeResponse& response) {
        if (hook) hook();
        if (!response.head) return done(to_json(FetchResult{false, "Ошибка сети: " + response.error.value_or(""), 0}));
        const auto status = static_cast<std::uint16_t>(response.head->status);
        if (response.error)
            return done(to_json(FetchResult{false, "Ошибка чтения ответа: " + *response.error, status}));
        done(fetch_answer_json(status == 200, std::move(response.pieces), status));
    };
    net::fetch_whole(ctx.env, std::move(request), kFetchBodyLimit,
                     on_worker<net::WholeResponse>(workers, std::move(on_throw), std::move(finish)));
}

}  // namespace korvelin::commands
