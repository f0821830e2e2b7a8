/*
 * Runs a piece of work on a new thread with a chosen stack size and waits for it to end before
 * returning, so to the caller it behaves like a plain call with a different stack.
 */
#include "platform/own_thread.h"

#include <pthread.h>

#include "platform/files.h"

namespace korvelin::platform {

namespace {

// The argument is the caller's std::function, read through the pointer.
void* run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

Status run_on_own_thread(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    // pthread calls return their error number rather than setting errno, so that number is turned
    // into text.
    if (const int error = pthread_attr_init(&attr); error != 0) return fail(os_error_text(error));
    pthread_t thread;
    int error = pthread_attr_setstacksize(&attr, stack_bytes);
    // The const_cast only serves the void* argument; run_work reads the function as const.
    if (error == 0) error = pthread_create(&thread, &attr, run_work, const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attr);
    if (error != 0) return fail(os_error_text(error));
    // Joining before return keeps `work`, which the thread uses by pointer, alive for as long as
    // the thread runs.
    pthread_join(thread, nullptr);
    return ok_status();
}

}  // namespace korvelin::platform
