/*
 * Loopback HTTP servers for tests: LoopbackServer runs cpp-httplib on a thread of its own, and
 * RawServer hands each accepted TCP connection to a handler on its own thread. RawServer's
 * acceptor, its handlers and cut_all share open_ and handlers_ under mutex_. Its destructor stops
 * the acceptor, cuts connections so blocked handlers return, joins them, and only then closes
 * descriptors.
 */
#include "support/http_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace korvelin::test {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr int kShutBoth = SD_BOTH;
constexpr int kNoSignal = 0;
void close_socket(int fd) { ::closesocket(static_cast<Socket>(fd)); }
int poll_one(pollfd* p, int ms) { return ::WSAPoll(p, 1, ms); }
int accept_one(int listener) {
    const Socket s = ::accept(static_cast<Socket>(listener), nullptr, nullptr);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
int open_stream_socket() {
    // cpp-httplib starts Winsock for the whole program; a raw server may come first.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
    const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
#else
constexpr int kShutBoth = SHUT_RDWR;
// MSG_NOSIGNAL makes a send to a vanished peer fail with an error instead of raising SIGPIPE, and
// RawConnection::send reports that as false.
constexpr int kNoSignal = MSG_NOSIGNAL;
void close_socket(int fd) { ::close(fd); }
int poll_one(pollfd* p, int ms) { return ::poll(p, 1, ms); }
int accept_one(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
int open_stream_socket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    return fd;
}
#endif

}  // namespace

LoopbackServer::LoopbackServer() = default;

void LoopbackServer::start() {
    // Binding happens here, on the caller's thread, so port_ is known when start returns; the wait
    // below keeps requests from arriving before the listener runs.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string RawConnection::read_head() {
    std::string head;
    char c;
    // One byte per recv, so nothing past the blank line is consumed; a body stays in the socket
    // for the handler.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const auto n = ::recv(fd_, &c, 1, 0);
        if (n <= 0) return {};
        head.push_back(c);
    }
    return head;
}

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::send(fd_, bytes.data(), static_cast<int>(bytes.size()), kNoSignal);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void RawConnection::wait_closed() {
    char buffer[4096];
    // Returns when recv gives 0 or an error, which the shutdown in cut_all also causes.
    while (::recv(fd_, buffer, sizeof buffer, 0) > 0) {
    }
}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = open_stream_socket();
    // Zeroed, so the port is 0 and the system picks a free one, which getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 128) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

void RawServer::accept_loop() {
    for (;;) {
        pollfd p{};
        p.fd = static_cast<decltype(p.fd)>(listener_);
        p.events = POLLIN;
        // The 50 ms poll timeout bounds how long the loop takes to notice stopping_ when no client
        // connects.
        if (poll_one(&p, 50) <= 0) {
            if (stopping_) return;
            continue;
        }
        const int fd = accept_one(listener_);
        if (fd < 0) continue;
        ++accepted_;
        std::lock_guard guard(mutex_);
        // A connection accepted after stopping began is closed at once instead of getting a
        // handler.
        if (stopping_) {
            close_socket(fd);
            return;
        }
        open_.push_back(fd);
        // The handler thread only shuts its socket down; the descriptor stays open until the
        // destructor, so every fd in open_ remains this server's own for cut_all.
        handlers_.emplace_back([this, fd] {
            RawConnection connection(fd);
            handler_(connection);
            ::shutdown(fd, kShutBoth);
        });
    }
}

void RawServer::cut_all() {
    std::lock_guard guard(mutex_);
    for (int fd : open_) ::shutdown(fd, kShutBoth);
}

RawServer::~RawServer() {
    stopping_ = true;
    acceptor_.join();
    cut_all();
    for (auto& t : handlers_) t.join();
    for (int fd : open_) close_socket(fd);
    close_socket(listener_);
}

std::string RawServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string request_line(const std::string& head) { return head.substr(0, head.find("\r\n")); }

std::string header_value(const std::string& head, std::string_view name) {
    std::size_t at = head.find("\r\n");
    // Starts after the request line; each pass takes the line between two CRLFs, and the loop
    // stops once at reaches the end of head.
    while (at != std::string::npos && at + 2 < head.size()) {
        const auto end = head.find("\r\n", at + 2);
        const auto line = head.substr(at + 2, end - at - 2);
        const auto colon = line.find(':');
        // The colon must sit right after the name, so for the name "host" the line "Host: a"
        // matches but "Hostname: b" does not.
        if (colon != std::string::npos && colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            auto value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
        at = end;
    }
    return {};
}

}  // namespace korvelin::test
