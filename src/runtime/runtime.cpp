#include "runtime/runtime.h"

#include <system_error>

namespace korvelin::runtime {

Runtime::Runtime(std::size_t workers) {
    if (workers == 0) workers = 1;
    workers_.reserve(workers);
    // A process or thread limit can leave fewer workers than asked for, or none: the runtime
    // goes on with those that started.
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

Runtime::~Runtime() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
}

void Runtime::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(mutex_);
        stopping_ = abandoned_ = true;
        dropped.swap(queue_);
        busy_ -= dropped.size();
    }
    wake_.notify_all();
    idle_.notify_all();
    dropped.clear();  // outside the lock: a task's captures may spawn while they go
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
}

void Runtime::spawn(std::function<void()> task) {
    {
        std::lock_guard guard(mutex_);
        // Nothing would ever run it: the task goes with the argument, after the lock.
        if (abandoned_ || workers_.empty()) return;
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

namespace {

std::mutex shared_mutex;
Runtime* shared_runtime = nullptr;  // never deleted: stopped at the end, its memory left to the process

}  // namespace

Runtime& shared() {
    std::lock_guard guard(shared_mutex);
    if (!shared_runtime) shared_runtime = new Runtime(std::thread::hardware_concurrency());
    return *shared_runtime;
}

void stop_shared() {
    Runtime* runtime;
    {
        std::lock_guard guard(shared_mutex);
        runtime = shared_runtime;
    }
    if (runtime) runtime->stop();
}

}  // namespace korvelin::runtime
