#pragma once
// One call from the page: a command name, its arguments, and the channel that takes exactly one answer.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace korvelin::ipc {

struct Call {
    std::string name;
    nlohmann::json args = nlohmann::json::object();  // any JSON value; only an object carries keys
    bool raw_payload = false;                        // the page sent bytes instead of JSON
};

/// The answer channel. Copies share one channel; only the first answer is delivered.
/// The transport's sink is called from whatever thread answers and must itself hop
/// to the main thread when the page lives there.
class Reply {
public:
    using Sink = std::function<void(bool ok, std::string json_or_error)>;

    explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    /// Resolves with a JSON text (already written).
    void resolve(std::string json) const { deliver(true, std::move(json)); }
    /// Rejects with an error text.
    void reject(std::string error) const { deliver(false, std::move(error)); }
    bool answered() const {
        std::lock_guard guard(state_->mutex);
        return state_->done;
    }

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        std::mutex mutex;
        bool done = false;
        Sink sink;
    };

    void deliver(bool ok, std::string payload) const {
        Sink sink;
        {
            std::lock_guard guard(state_->mutex);
            if (state_->done) return;
            state_->done = true;
            sink = std::move(state_->sink);
        }
        if (sink) sink(ok, std::move(payload));
    }

    std::shared_ptr<State> state_;
};

}  // namespace korvelin::ipc
