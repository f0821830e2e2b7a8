#pragma once
// The asynchronous runtime: a pool with one worker per processor, created on first use.
// At the process's end it is stopped: queued tasks are dropped, running ones are joined.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvelin::runtime {

class Runtime {
public:
    explicit Runtime(std::size_t workers);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    /// Queues a task and returns at once. Without a worker (none could be started) the task is
    /// dropped: callers that must answer check `worker_count` first.
    void spawn(std::function<void()> task);

    /// Keeps the runtime busy while held: work that continues outside the pool
    /// (a transfer on the network thread) holds one until it has answered.
    class Hold {
    public:
        explicit Hold(Runtime* owner);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    private:
        Runtime* owner_;
    };
    std::shared_ptr<Hold> hold();

    /// Blocks until no task is queued, running or held (the command runner waits so).
    void wait_idle();

    /// Drops the queued tasks and every later one, then waits for the running ones to end.
    /// Idempotent; never called from a worker.
    void stop();

    /// The workers that could be started (at most the number asked for; 0 under a process limit).
    std::size_t worker_count() const { return workers_.size(); }

private:
    void work();
    void add_busy();
    void release_busy();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::size_t busy_ = 0;  // queued + running + held
    bool stopping_ = false;
    bool abandoned_ = false;  // stopped: nothing more is run
    std::vector<std::thread> workers_;
};

/// The process's runtime, created on the first call with one worker per processor.
Runtime& shared();
/// Stops the process's runtime if it was ever created (at the process's end, after the network).
void stop_shared();

}  // namespace korvelin::runtime
