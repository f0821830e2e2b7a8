#include "runtime/runtime.h"

namespace korvelin::runtime {

Runtime::Runtime(std::size_t workers) {
    if (workers == 0) workers = 1;
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

Runtime::~Runtime() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void Runtime::spawn(std::function<void()> task) {
    {
        std::lock_guard guard(mutex_);
        queue_.push_back(std::move(task));
        ++busy_;
    }
    wake_.notify_one();
}

void Runtime::add_busy() {
    std::lock_guard guard(mutex_);
    ++busy_;
}

void Runtime::release_busy() {
    bool now_idle;
    {
        std::lock_guard guard(mutex_);
        now_idle = --busy_ == 0;
    }
    if (now_idle) idle_.notify_all();
}

Runtime::Hold::Hold(Runtime* owner) : owner_(owner) { owner_->add_busy(); }
Runtime::Hold::~Hold() { owner_->release_busy(); }

std::shared_ptr<Runtime::Hold> Runtime::hold() { return std::make_shared<Hold>(this); }

void Runtime::wait_idle() {
    std::unique_lock guard(mutex_);
    idle_.wait(guard, [this] { return busy_ == 0; });
}

void Runtime::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock guard(mutex_);
            wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (...) {
            // A task's failure must not take a worker down.
        }
        release_busy();
    }
}

Runtime& shared() {
    // Deliberately leaked: tasks still running at exit are abandoned, never joined.
    static Runtime* runtime = new Runtime(std::thread::hardware_concurrency());
    return *runtime;
}

}  // namespace korvelin::runtime
