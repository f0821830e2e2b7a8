#pragma once
// A call handed to the dispatcher and its answer waited for, never for ever.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "commands/context.h"
#include "ipc/call.h"

namespace korvelin::test {

struct CallAnswer {
    bool answered = false;  // false: no answer came in time
    bool ok = false;
    std::string text;
};

/// A reply whose answer the test waits for. The promise is shared with the reply, so an answer
/// that comes after the test stopped waiting lands nowhere harmful.
class AwaitedReply {
    std::shared_ptr<std::promise<CallAnswer>> promise_ = std::make_shared<std::promise<CallAnswer>>();

public:
    AwaitedReply();
    std::shared_future<CallAnswer> future;
    ipc::Reply reply;

    /// The answer, or one not answered when none came within `limit`.
    CallAnswer get(std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
};

struct DispatchedCall {
    bool recognised = false;  // the dispatcher knew the name
    CallAnswer answer;        // not answered when not recognised
};

/// Dispatches `call` and waits at most `limit` for its answer.
DispatchedCall dispatch_and_wait(const ipc::Call& call, commands::Context& ctx,
                                 std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace korvelin::test
