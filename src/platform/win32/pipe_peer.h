#pragma once
// Who is at the other end of a named pipe: the user that a process runs as, told by the
// system (the process's token), not by the peer.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace korvelin::platform::win32 {

/// A security identifier, as its bytes.
using Sid = std::vector<unsigned char>;

/// The user of this process's token.
std::optional<Sid> own_user();

/// Whether the process `process_id` runs as `user`; false when that cannot be read.
bool process_runs_as(DWORD process_id, const Sid& user);

/// The identifier of this logon session: a second logon of the same user has another one.
std::optional<std::string> logon_session_id();

/// The pipe of the channel at `path` (a file path in the user's private folder): named from
/// the path's file name, the profile and identifier in it, and this logon session.
std::wstring channel_pipe_name(const std::string& path);

}  // namespace korvelin::platform::win32
