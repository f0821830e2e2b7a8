/*
 * Reads identities from process tokens: the current user's SID, whether another process runs as a
 * given SID, and the logon session. Both channel ends use these to check their peer. The pipe name
 * joins the channel's file name with the session, so each logon session gets its own pipe.
 */
#include "platform/win32/pipe_peer.h"

#include <cstdio>

#include "platform/paths.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform::win32 {

namespace {

// The token's information of one class, none when it cannot be read.
std::optional<std::vector<unsigned char>> token_information(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    // This first call, with no buffer, only reports the size needed, and a zero size means the
    // class cannot be read.
    GetTokenInformation(token, what, nullptr, 0, &size);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> data(size);
    if (!GetTokenInformation(token, what, data.data(), size, &size)) return std::nullopt;
    return data;
}

std::optional<Sid> user_of_token(HANDLE token) {
    const auto data = token_information(token, TokenUser);
    if (!data) return std::nullopt;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(data->data());
    if (!IsValidSid(user->User.Sid)) return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(user->User.Sid);
    // The SID is copied out because the token buffer is freed on return.
    return Sid(bytes, bytes + GetLengthSid(user->User.Sid));
}

}  // namespace

std::optional<Sid> own_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
    auto user = user_of_token(token);
    CloseHandle(token);
    return user;
}

bool process_runs_as(DWORD process_id, const Sid& user) {
    // An empty SID matches nobody.
    if (user.empty()) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process) return false;
    HANDLE token = nullptr;
    const bool opened = OpenProcessToken(process, TOKEN_QUERY, &token) != FALSE;
    CloseHandle(process);
    if (!opened) return false;
    const auto peer = user_of_token(token);
    CloseHandle(token);
    // Equal sizes are required before EqualSid compares the bytes.
    return peer && peer->size() == user.size() &&
           EqualSid(const_cast<unsigned char*>(peer->data()), const_cast<unsigned char*>(user.data()));
}

std::optional<std::string> logon_session_id() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
    const auto data = token_information(token, TokenStatistics);
    CloseHandle(token);
    if (!data) return std::nullopt;
    const LUID logon = reinterpret_cast<const TOKEN_STATISTICS*>(data->data())->AuthenticationId;
    char text[24];
    // The two halves become 16 hex digits, high part first: high 0 and low 0x1a2b give
    // 0000000000001a2b.
    std::snprintf(text, sizeof text, "%08lx%08lx", static_cast<unsigned long>(logon.HighPart),
                  static_cast<unsigned long>(logon.LowPart));
    return std::string(text);
}

std::wstring channel_pipe_name(const std::string& path) {
    // A pipe's name may hold no backslash after its prefix; the file name holds none.
    std::string name(file_name_of(path));
    // For example, C:\run\main.sock gives \\.\pipe\main-0000000000001a2b in that session, and the
    // suffix is 0 when no session ID can be read.
    if (name.ends_with(".sock")) name.resize(name.size() - 5);
    return L"\\\\.\\pipe\\" + to_wide(name + "-" + logon_session_id().value_or("0"));
}

}  // namespace korvelin::platform::win32
