#include "platform/process_end.h"

#include <windows.h>

namespace korvelin::platform {

// Not ExitProcess: that runs the detach code of every loaded library (the web view's among
// them) while other threads may still be using it.
void end_process_now(int exit_code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
    // TerminateProcess of the own process does not return; should it, end all the same.
    ExitProcess(static_cast<UINT>(exit_code));
}

}  // namespace korvelin::platform
