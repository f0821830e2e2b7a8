#pragma once
// HTTP servers on 127.0.0.1 for the network tests: a cpp-httplib server for ordinary
// answers, and a raw socket server for what a well-behaved server never does (cutting a
// connection, lying about the length, never answering, standing in for a proxy).

#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvelin::test {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    /// Routes are added here before start().
    httplib::Server& http() { return server_; }
    void start();

    int port() const { return port_; }
    std::string origin() const;
    std::string url(std::string_view path) const { return origin() + std::string(path); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

/// One accepted connection of a RawServer.
class RawConnection {
public:
    explicit RawConnection(int fd) : fd_(fd) {}
    /// Reads up to the blank line that ends a request head; empty when the peer went away.
    std::string read_head();
    /// False when the peer has gone (what was not sent is dropped).
    bool send(std::string_view bytes);
    /// Blocks until the peer closes or the server shuts down.
    void wait_closed();
    int fd() const { return fd_; }

private:
    int fd_;
};

class RawServer {
public:
    using Handler = std::function<void(RawConnection&)>;
    explicit RawServer(Handler handler);
    /// Shuts every connection down and waits for the handlers.
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const;
    /// Connections accepted so far.
    int accepted() const { return accepted_; }
    /// Shuts every open connection down now (the server keeps listening).
    void cut_all();

private:
    void accept_loop();

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> handlers_;
    std::thread acceptor_;
};

/// The first line of a request head ("GET /x HTTP/1.1").
std::string request_line(const std::string& head);
/// A header's value in a request head (name compared without case), or empty.
std::string header_value(const std::string& head, std::string_view name);

}  // namespace korvelin::test
