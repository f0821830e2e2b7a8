#pragma once
// Running a piece of a test in a child process of its own: a crash, a limit or another user's
// rights stay there.

#include <functional>
#include <string>

namespace korvelin::test {

/// Forks, runs `body` in the child and gives back the text it returns; when the child does not
/// end normally, "<ended by signal N>" or "<exit status N>" instead.
std::string in_child_process(const std::function<std::string()>& body);

}  // namespace korvelin::test
