#pragma once
// Work on a thread of its own whose stack is of a given size, for work that needs more stack
// than a thread is given by default.

#include <cstddef>
#include <functional>

#include "result.h"

namespace korvelin::platform {

/// Runs `work` on a new thread with a stack of `stack_bytes` and waits until it ends. A failure
/// (and `work` has not run) when no such thread could be made. `work` must not throw.
Status run_on_own_thread(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace korvelin::platform
