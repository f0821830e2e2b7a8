#include "runtime/waiting_lane.h"

#include <system_error>
#include <thread>
#include <utility>

namespace korvelin::runtime {

bool WaitingLane::post(std::function<void()> task) {
    std::lock_guard guard(mutex_);
    if (!running_) {
        // Made under the lock: the thread takes its first task only once it is queued.
        try {
            std::thread([lane = shared_from_this()] { lane->drain(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        running_ = true;
    }
    waiting_.push_back(std::move(task));
    return true;
}

void WaitingLane::drain() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard guard(mutex_);
            if (waiting_.empty()) {
                running_ = false;
                return;
            }
            task = std::move(waiting_.front());
            waiting_.pop_front();
        }
        try {
            task();
        } catch (...) {
            // A task's failure must not end the lane with work still queued.
        }
    }
}

}  // namespace korvelin::runtime
