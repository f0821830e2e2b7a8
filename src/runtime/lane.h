#pragma once
// A lane on the runtime: tasks posted to it run one after another, in the order posted, each
// as a task of the pool, so that waiting for its turn never holds a worker.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "runtime/runtime.h"

namespace korvelin::runtime {

/// Held by shared pointer: a running task keeps its lane alive until the next one is queued.
class Lane : public std::enable_shared_from_this<Lane> {
public:
    Lane() = default;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    /// Queues the task behind those already posted; returns at once.
    void post(Runtime& runtime, std::function<void()> task);

private:
    void run_next(Runtime& runtime);

    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
    bool running_ = false;
};

}  // namespace korvelin::runtime
