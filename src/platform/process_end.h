#pragma once
// Ending the process at once.

namespace korvelin::platform {

/// Ends the process now with `exit_code`. No destructor of a static object and no exit
/// handler runs, so that threads that are still running never meet objects already gone;
/// output still buffered in the process is lost (flush it first).
[[noreturn]] void end_process_now(int exit_code);

}  // namespace korvelin::platform
