#include "platform/local_channel.h"

#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/win32/pipe_channel.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform {

namespace win32 {

namespace {

using Clock = std::chrono::steady_clock;

DWORD remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<DWORD>(left);
}

bool write_all(HANDLE pipe, const std::string& message) {
    std::size_t sent = 0;
    while (sent < message.size()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(message.size() - sent, 64 * 1024));
        DWORD written = 0;
        if (!WriteFile(pipe, message.data() + sent, piece, &written, nullptr) || written == 0) return false;
        sent += written;
    }
    // Returns once the listener has read everything: what is closed after it is not cut off.
    FlushFileBuffers(pipe);
    return true;
}

}  // namespace

ChannelSend send_over_pipe(const std::wstring& name, const std::string& message, std::chrono::seconds connect_limit,
                           const Sid& user) {
    const auto deadline = Clock::now() + connect_limit;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        // Identification only: the listener may learn who we are but never act as us.
        pipe = CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) break;
        // The one instance is serving another sender: wait for it within the time to connect.
        if (GetLastError() != ERROR_PIPE_BUSY) return ChannelSend::nobody_listens;
        const DWORD left = remaining_ms(deadline);
        if (left == 0 || !WaitNamedPipeW(name.c_str(), left)) return ChannelSend::nobody_listens;
    }
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe, &server) || !process_runs_as(server, user)) {
        CloseHandle(pipe);
        return ChannelSend::foreign_listener;
    }
    // The running instance brings its window forward: let it take the foreground from us.
    AllowSetForegroundWindow(server);
    const bool sent = write_all(pipe, message);
    CloseHandle(pipe);
    return sent ? ChannelSend::taken : ChannelSend::cut_short;
}

}  // namespace win32

ChannelSend send_over_channel(const std::string& path, const std::string& message, std::chrono::seconds connect_limit) {
    const auto user = win32::own_user();
    if (!user) return ChannelSend::nobody_listens;
    return win32::send_over_pipe(win32::channel_pipe_name(path), message, connect_limit, *user);
}

namespace {

constexpr UINT kArrived = WM_APP + 1;
constexpr wchar_t kNotifyClass[] = L"KorvelinChannelNotify";

}  // namespace

// The pipe is served on a thread of its own, so that a slow or silent sender never holds the
// window's loop; what a sender sent is queued and its arrival posted to a message-only window
// of the opening thread, whose loop hands it to `on_message`.
struct ChannelListener::Impl {
    ChannelReadLimits limits{};
    std::function<void(std::string)> on_message;
    win32::Sid user;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE stop = nullptr;  // manual reset: set once, when the listener goes
    HANDLE io = nullptr;
    HWND notify = nullptr;
    std::thread server;
    std::mutex mutex;
    std::deque<std::string> arrived;

    ~Impl() {
        if (stop) SetEvent(stop);
        if (server.joinable()) server.join();
        if (notify) DestroyWindow(notify);
        if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
        if (io) CloseHandle(io);
        if (stop) CloseHandle(stop);
    }

    enum class Wait { done, timed_out, stopped };

    // Waits for the pending operation; a stop or the time running out cancels it.
    Wait wait_for(OVERLAPPED& op, DWORD timeout, DWORD& transferred) {
        HANDLE handles[2] = {stop, io};
        const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, timeout);
        if (woke == WAIT_OBJECT_0 + 1) {
            return GetOverlappedResult(pipe, &op, &transferred, FALSE) ? Wait::done : Wait::timed_out;
        }
        CancelIoEx(pipe, &op);
        GetOverlappedResult(pipe, &op, &transferred, TRUE);
        return woke == WAIT_OBJECT_0 ? Wait::stopped : Wait::timed_out;
    }

    // One sender, read until it closes, the limit of bytes or the time ends it. False when the
    // listener is going.
    bool read_sender(std::string& message) {
        const auto deadline = win32::Clock::now() + limits.time;
        char buffer[4096];
        for (;;) {
            OVERLAPPED op{};
            op.hEvent = io;
            ResetEvent(io);
            DWORD got = 0;
            if (!ReadFile(pipe, buffer, sizeof buffer, &got, &op)) {
                const DWORD error = GetLastError();
                if (error != ERROR_IO_PENDING) return true;  // the sender closed (or broke off)
                const Wait waited = wait_for(op, win32::remaining_ms(deadline), got);
                if (waited == Wait::stopped) return false;
                if (waited == Wait::timed_out) {
                    if (got == 0) return true;
                }
            }
            if (got == 0) return true;
            if (message.size() + got > limits.max_bytes) return true;
            message.append(buffer, got);
            if (win32::remaining_ms(deadline) == 0) return true;
        }
    }

    void serve() {
        for (;;) {
            OVERLAPPED op{};
            op.hEvent = io;
            ResetEvent(io);
            bool connected = ConnectNamedPipe(pipe, &op) != FALSE;
            if (!connected) {
                const DWORD error = GetLastError();
                // A sender may have connected before the call, and even have closed again
                // (what it wrote is still there to read).
                if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA) {
                    connected = true;
                } else if (error == ERROR_IO_PENDING) {
                    DWORD ignored = 0;
                    const Wait waited = wait_for(op, INFINITE, ignored);
                    if (waited == Wait::stopped) return;
                    connected = waited == Wait::done;
                }
            }
            if (connected) {
                ULONG sender = 0;
                std::string message;
                if (GetNamedPipeClientProcessId(pipe, &sender) && win32::process_runs_as(sender, user)) {
                    if (!read_sender(message)) return;
                    {
                        std::lock_guard lock(mutex);
                        arrived.push_back(std::move(message));
                    }
                    PostMessageW(notify, kArrived, 0, 0);
                }
            }
            DisconnectNamedPipe(pipe);
            if (!connected && WaitForSingleObject(stop, 50) == WAIT_OBJECT_0) return;  // no busy loop on errors
            if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return;
        }
    }

    void deliver() {
        std::deque<std::string> ready;
        {
            std::lock_guard lock(mutex);
            ready.swap(arrived);
        }
        for (auto& message : ready)
            if (on_message) on_message(std::move(message));
    }

    static LRESULT CALLBACK notify_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == kArrived) {
            if (auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA))) self->deliver();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
};

namespace {

Status error_status(DWORD error) { return fail(os_error_text(static_cast<int>(error))); }

// Only this user may open the pipe, and nobody from another machine.
Result<HANDLE> create_first_instance(const std::wstring& name, const win32::Sid& user) {
    LPWSTR user_text = nullptr;
    if (!ConvertSidToStringSidW(const_cast<unsigned char*>(user.data()), &user_text))
        return Failure{error_status(GetLastError()).error()};
    const std::wstring descriptor = std::wstring(L"D:P(A;;GA;;;") + user_text + L")";
    LocalFree(user_text);
    PSECURITY_DESCRIPTOR security = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1, &security, nullptr))
        return Failure{error_status(GetLastError()).error()};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    // One instance, and only as the first: a process that made the name before us makes this
    // fail instead of sharing the name with us.
    HANDLE pipe = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0, &attributes);
    const DWORD error = GetLastError();
    LocalFree(security);
    if (pipe == INVALID_HANDLE_VALUE) return Failure{error_status(error).error()};
    return pipe;
}

}  // namespace

Result<ChannelListener> ChannelListener::open(const std::string& path, ChannelReadLimits limits,
                                              std::function<void(std::string)> on_message) {
    auto impl = std::make_unique<Impl>();
    impl->limits = limits;
    impl->on_message = std::move(on_message);
    const auto user = win32::own_user();
    if (!user) return fail("не удалось узнать пользователя процесса");
    impl->user = *user;
    auto pipe = create_first_instance(win32::channel_pipe_name(path), impl->user);
    if (!pipe) return Failure{pipe.error()};
    impl->pipe = pipe.value();
    impl->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    impl->io = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!impl->stop || !impl->io) return Failure{error_status(GetLastError()).error()};

    WNDCLASSEXW notify_class{};
    notify_class.cbSize = sizeof notify_class;
    notify_class.lpfnWndProc = Impl::notify_proc;
    notify_class.hInstance = GetModuleHandleW(nullptr);
    notify_class.lpszClassName = kNotifyClass;
    if (!RegisterClassExW(&notify_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return Failure{error_status(GetLastError()).error()};
    impl->notify = CreateWindowExW(0, kNotifyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    if (!impl->notify) return Failure{error_status(GetLastError()).error()};
    SetWindowLongPtrW(impl->notify, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
    Impl* served = impl.get();
    impl->server = std::thread([served] { served->serve(); });
    return ChannelListener(std::move(impl));
}

ChannelListener::ChannelListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChannelListener::ChannelListener(ChannelListener&&) noexcept = default;
ChannelListener& ChannelListener::operator=(ChannelListener&&) noexcept = default;
ChannelListener::~ChannelListener() = default;

}  // namespace korvelin::platform
