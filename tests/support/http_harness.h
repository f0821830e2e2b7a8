#pragma once
// What the network command tests share: a context with its own runtime, home and log,
// the events it emitted, a hub endpoint that records its posts, and waiting for answers.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/records.h"
#include "support/fs_temp.h"
#include "support/http_server.h"

namespace korvelin::test {

class RecordingEvents final : public commands::EventSink {
public:
    void emit(std::string_view event, std::string payload_json) override;
    /// The payloads of every event of that name, in order.
    std::vector<nlohmann::json> payloads(std::string_view event) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> events_;
};

/// HOME, XDG_STATE_HOME and APPDATA in a temporary folder (so the log is there), plus `vars`.
class NetHarness {
public:
    explicit NetHarness(std::map<std::string, std::string> vars = {}, std::size_t workers = 2);
    ~NetHarness();

    std::string home() const { return dir.path(); }
    /// The launcher log's text (empty when none).
    std::string log_text() const;

    TempDir dir;
    // On Windows the fixed root is the drive's: removed afterwards when this harness made it.
    bool root_existed;
    runtime::Runtime pool;
    RecordingEvents events;
    commands::Context ctx;
};

/// Starts `body` with a `done` callback and waits for its one value; none after `limit`.
/// A late value is dropped safely.
template <class T>
std::optional<T> await_answer(const std::function<void(std::function<void(T)>)>& body,
                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    auto once = std::make_shared<std::once_flag>();
    body([promise, once](T value) { std::call_once(*once, [&] { promise->set_value(std::move(value)); }); });
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future.get();
}

/// fetch_url's answer read back into its record; none when it did not answer within `limit`.
std::optional<commands::FetchResult> await_fetch(commands::Context& ctx, const std::string& url,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(20));

/// A post received by the hub endpoint: its fields in the order sent.
struct HubPost {
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string raw_body;
    std::string field(const std::string& name) const;
};

/// A loopback vendor origin whose "/hub/api.php" records posts and answers `status`.
class HubServer {
public:
    /// `routes` adds the origin's other routes before it starts serving.
    explicit HubServer(int status = 200, const std::function<void(httplib::Server&)>& routes = {});
    std::string origin() const { return server_.origin(); }
    std::vector<HubPost> posts() const;
    /// Waits until at least `count` posts have arrived (or `limit` has passed).
    std::vector<HubPost> wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<HubPost> posts_;
    LoopbackServer server_;
};

}  // namespace korvelin::test
