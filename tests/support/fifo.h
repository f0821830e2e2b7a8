#pragma once
// Calls that must not wait on a named pipe standing where they expect a file.

#include <functional>
#include <string>

namespace korvelin::test {

/// Runs `call` beside the FIFO `fifo`: true when it ended by itself. When it has not after a
/// long while (it waits on the FIFO), both ends of the FIFO are opened until it lets go, so that
/// a failing test still ends.
bool ends_beside_fifo(const std::string& fifo, const std::function<void()>& call);

}  // namespace korvelin::test
