#pragma once
// A private virtual X server for the tests that open real GTK windows.

#include <sys/types.h>
#include <string>

namespace korvelin::test {

class XDisplay {
public:
    /// Starts Xvfb on a free display number and points DISPLAY at it; ok() says whether it ran.
    /// The server ends with this object, or with the process however it ends.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace korvelin::test
