#include "support/fifo.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace korvelin::test {

bool ends_beside_fifo(const std::string& fifo, const std::function<void()>& call) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::thread worker([done, call] {
        call();
        done->set_value();
    });
    const bool ended = future.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A writer let through finds no reader left: an error for it, not the end of the tests.
    if (!ended) ::signal(SIGPIPE, SIG_IGN);
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        // Opened for reading and writing, a FIFO lets an opener of either kind through.
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    worker.join();
    return ended;
}

}  // namespace korvelin::test
#endif
