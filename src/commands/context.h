#pragma once
// What a command body may use besides its arguments. The shell and the command runner
// each build one; tests build their own.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "env.h"
#include "platform/files.h"
#include "runtime/lane.h"
#include "runtime/runtime.h"

namespace korvelin::commands {

/// Application-wide event emission; callable from any thread.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, std::string payload_json) = 0;
};

/// The calling window's operations (Part of the shell).
class WindowControls {
public:
    virtual ~WindowControls() = default;
    virtual void close() = 0;  // queued; carried out after the command has answered
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    /// Whether the window is maximized; none when the question fails.
    virtual std::optional<bool> is_maximized() = 0;
};

/// Opens an address with the system's default handler, detached; failures are not reported.
using AddressOpener = std::function<void(const std::string& url)>;

struct Context {
    Env env = Env::process();
    /// The asynchronous runtime; the process's shared one unless a test gives its own.
    std::function<runtime::Runtime&()> runtime = [] () -> runtime::Runtime& { return runtime::shared(); };
    /// install_portable calls wait here for their turn on the runtime.
    std::shared_ptr<runtime::Lane> portable_installs = std::make_shared<runtime::Lane>();
    EventSink* events = nullptr;
    WindowControls* window = nullptr;  // none: the calling window cannot be given
    AddressOpener open_address;
    /// Origin of the vendor's addresses (hub endpoint, built-in catalog); tests name a loopback server.
    std::string vendor_origin = KORVELIN_VENDOR_ORIGIN;
    /// Total limit of a fetch_url request: the page waits for its answer without a limit of its
    /// own, so a server that never finishes must not keep the call and its connection for ever.
    std::chrono::milliseconds fetch_limit{30000};
    /// Creates the file a download is written into; tests give one whose close fails.
    std::function<Result<platform::OutputFile>(const std::string& path)> create_download_file =
        platform::OutputFile::create;
};

}  // namespace korvelin::commands
