/*
 * Both clocks read std::chrono's now() directly, the wall clock and the steady one.
 */
#include "platform/clock.h"

namespace korvelin::platform {

std::chrono::system_clock::time_point wall_time() { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point steady_time() { return std::chrono::steady_clock::now(); }

}  // namespace korvelin::platform
