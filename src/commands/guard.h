#pragma once
// The later steps of an asynchronous command (those that run once the network has answered)
// are guarded as its body is: a step that throws still gets its call answered.

#include <exception>
#include <functional>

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

}  // namespace korvelin::commands
