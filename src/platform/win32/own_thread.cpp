#include "platform/own_thread.h"

#include <windows.h>

#include "platform/files.h"

namespace korvelin::platform {

namespace {

DWORD WINAPI run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return 0;
}

}  // namespace

Status run_on_own_thread(std::size_t stack_bytes, const std::function<void()>& work) {
    // The size is the stack's reservation, not its first commit: untouched pages cost nothing.
    HANDLE thread = CreateThread(nullptr, stack_bytes, run_work, const_cast<std::function<void()>*>(&work),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return fail(os_error_text(static_cast<int>(GetLastError())));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return ok_status();
}

}  // namespace korvelin::platform
