#include "platform/process_end.h"

#include <unistd.h>

namespace korvelin::platform {

// _exit ends the process at once: no atexit handlers, static destructors or stdio flushes run.
void end_process_now(int exit_code) { ::_exit(exit_code); }

}  // namespace korvelin::platform
