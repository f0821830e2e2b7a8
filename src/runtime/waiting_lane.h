#pragma once
// A lane for work that may wait without limit for something outside the process (an installer
// that runs until the user finishes it): its tasks run one after another, in the order posted,
// on a thread of the lane's own while it has work, never on the pool's workers. So such a wait
// neither takes a worker from other commands nor holds the pool's stop at the process's end.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace korvelin::runtime {

/// Held by shared pointer: its thread keeps it alive until the last task has run.
class WaitingLane : public std::enable_shared_from_this<WaitingLane> {
public:
    WaitingLane() = default;
    WaitingLane(const WaitingLane&) = delete;
    WaitingLane& operator=(const WaitingLane&) = delete;

    /// Queues the task behind those already posted and returns at once; false (and the task is
    /// dropped) when the lane had no thread and none could be made.
    bool post(std::function<void()> task);

private:
    void drain();

    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
    bool running_ = false;  // a thread of the lane is draining `waiting_`
};

}  // namespace korvelin::runtime
