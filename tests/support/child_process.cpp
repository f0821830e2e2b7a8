/*
 * Runs a callback in a forked child and carries the text it returns back through a pipe. The child
 * writes the whole string in a loop, because a write may take only part of it, and then exits. The
 * parent reads until end of file, reaps the child, and returns a bracketed note in place of the
 * text when the child failed.
 */
#include "support/child_process.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

namespace korvelin::test {

std::string in_child_process(const std::function<std::string()>& body) {
    int fds[2];
    // Setup failures come back as bracketed text, the same way the child's own failures do.
    if (::pipe(fds) != 0) return "<no pipe>";
    const pid_t child = ::fork();
    if (child < 0) return "<no fork>";
    if (child == 0) {
        ::close(fds[0]);
        const std::string text = body();
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + at, text.size() - at);
            // A failed write ends the child with status 3, which the parent reports as "<exit
            // status 3>".
            if (n <= 0) ::_exit(3);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    // End of file comes only once every write end is closed, which is why the parent closed its
    // own copy first.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "<ended by signal " + std::to_string(WTERMSIG(status)) + ">";
    if (WEXITSTATUS(status) != 0) return "<exit status " + std::to_string(WEXITSTATUS(status)) + ">";
    return text;
}

}  // namespace korvelin::test
#endif
