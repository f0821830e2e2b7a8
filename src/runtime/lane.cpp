#include "runtime/lane.h"

#include <utility>

namespace korvelin::runtime {

void Lane::post(Runtime& runtime, std::function<void()> task) {
    {
        std::lock_guard guard(mutex_);
        waiting_.push_back(std::move(task));
        if (running_) return;
        running_ = true;
    }
    run_next(runtime);
}

void Lane::run_next(Runtime& runtime) {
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
    // The next task is queued from inside this one, before it ends, so that the runtime never
    // looks idle while the lane still holds work.
    runtime.spawn([lane = shared_from_this(), &runtime, task = std::move(task)] {
        struct Next {
            Lane& lane;
            Runtime& runtime;
            ~Next() { lane.run_next(runtime); }
        } next{*lane, runtime};
        task();
    });
}

}  // namespace korvelin::runtime
