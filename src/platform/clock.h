#pragma once
// The system's clocks. Code above the platform takes the time of day from the environment
// (Env::now), which reads wall_time unless a test gives it a clock of its own.

#include <chrono>

namespace korvelin::platform {

/// The time of day as the system tells it; it may step back when the system's clock is set.
std::chrono::system_clock::time_point wall_time();

/// A time that only goes forward, for how long something took and for deadlines.
std::chrono::steady_clock::time_point steady_time();

}  // namespace korvelin::platform
