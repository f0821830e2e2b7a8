#pragma once
// The later steps of an asynchronous command (those that run once the network has answered)
// are guarded as its body is: a step that throws still gets its call answered.

#include <exception>
#include <functional>
#include <utility>

#include "runtime/runtime.h"

namespace korvelin::commands {

/// Answers the call of a step that threw (the dispatcher rejects it). None: the throw goes on
/// to the worker, which drops it.
using OnThrow = std::function<void(std::exception_ptr)>;

/// Runs one step; false when it threw and `on_throw` has had the failure.
template <class Step>
bool run_step(const OnThrow& on_throw, Step&& step) {
    if (!on_throw) {
        step();
        return true;
    }
    try {
        step();
        return true;
    } catch (...) {
        on_throw(std::current_exception());
        return false;
    }
}

/// The callback through which the network hands over a result of type T: it passes the result
/// to a worker, which runs `finish` on it as a guarded step.
template <class T, class Finish>
auto on_worker(runtime::Runtime& workers, OnThrow on_throw, Finish finish) {
    return [&workers, finish = std::move(finish), on_throw = std::move(on_throw)](T result) mutable {
        workers.spawn([finish = std::move(finish), result = std::move(result),
                       on_throw = std::move(on_throw)]() mutable { run_step(on_throw, [&] { finish(result); }); });
    };
}

}  // namespace korvelin::commands
