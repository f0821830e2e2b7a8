#pragma once
// A channel between processes of one user on this machine, named by a path: one process listens
// there, a later one connects and sends one message. Whatever the folder of the path lets
// through, only a peer of the same user counts: a listener of another user is sent nothing, and
// a sender of another user is not heard.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "result.h"

namespace korvelin::platform {

enum class ChannelSend {
    taken,             // a listener of this user was sent the whole message
    nobody_listens,    // nothing answered at the path within the time to connect
    foreign_listener,  // a process of another user answered: it was sent nothing
    cut_short,         // a listener of this user answered, but the message could not be written whole
};

/// Connects to the listener at `path`, waiting at most `connect_limit`, sends `message` and closes.
/// On Windows a listener of this user is also let bring its window to the foreground.
ChannelSend send_over_channel(const std::string& path, const std::string& message, std::chrono::seconds connect_limit);

/// How much of one sender is read: what came before a piece that would pass `max_bytes`, or
/// what came within `time`, is its whole message.
struct ChannelReadLimits {
    std::size_t max_bytes;
    std::chrono::milliseconds time;
};

/// Listens at `path` until destroyed. Each sender of this user is read on the main loop,
/// without ever blocking it, until it closes or a limit ends it; `on_message` then gets what
/// arrived, on the main loop.
class ChannelListener {
public:
    /// Fails when nothing can listen at the path (a file is there, the folder is not writable, ...).
    static Result<ChannelListener> open(const std::string& path, ChannelReadLimits limits,
                                        std::function<void(std::string)> on_message);
    ChannelListener(ChannelListener&&) noexcept;
    ChannelListener& operator=(ChannelListener&&) noexcept;
    /// Stops listening; senders still being read are dropped unheard. The path is left as it is.
    ~ChannelListener();

private:
    struct Impl;
    explicit ChannelListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvelin::platform
