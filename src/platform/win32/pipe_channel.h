#pragma once
// The local channel on Windows: one named pipe instance per channel, created so that a second
// creator fails; both ends check that the other runs as `user`.

#include <chrono>
#include <string>

#include "platform/local_channel.h"
#include "platform/win32/pipe_peer.h"

namespace korvelin::platform::win32 {

/// send_over_channel with the user that the listener must run as named by the caller.
ChannelSend send_over_pipe(const std::wstring& pipe, const std::string& message, std::chrono::seconds connect_limit,
                           const Sid& user);

}  // namespace korvelin::platform::win32
