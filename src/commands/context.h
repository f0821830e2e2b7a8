#pragma once
// What a command body may use besides its arguments. The shell and the command runner
// each build one; tests build their own.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/downloads/files_being_written.h"
#include "env.h"
#include "platform/files.h"
#include "platform/staged_file.h"
#include "runtime/lane.h"
#include "runtime/runtime.h"
#include "runtime/waiting_lane.h"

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

// A download is one file the user waits for: on the disk, the rename too, before it is called
// done. Its execute bit follows its own name, never a file that stood there before.
inline constexpr platform::Staging kDownloadStaging{platform::Durability::always, platform::Permissions::fresh};

struct Context {
    Env env = Env::process();
    /// The asynchronous runtime; the process's shared one unless a test gives its own.
    std::function<runtime::Runtime&()> runtime = []() -> runtime::Runtime& { return runtime::shared(); };
    /// install_portable and uninstall_product calls wait here for their turn on the runtime, so
    /// that product folders change in the order of the calls.
    std::shared_ptr<runtime::Lane> folder_changes = std::make_shared<runtime::Lane>();
    /// install_product calls run here, one after another in the order of the calls: a waited
    /// installer runs as long as the user takes, off the window's thread and the pool's workers.
    std::shared_ptr<runtime::WaitingLane> installs = std::make_shared<runtime::WaitingLane>();
    /// The files that the downloads started through this context are writing.
    std::shared_ptr<FilesBeingWritten> files_being_written = std::make_shared<FilesBeingWritten>();
    EventSink* events = nullptr;
    WindowControls* window = nullptr;  // none: the calling window cannot be given
    AddressOpener open_address;
    /// Origin of the vendor's addresses (hub endpoint, built-in catalog); tests name a loopback server.
    std::string vendor_origin = KORVELIN_VENDOR_ORIGIN;
    /// Total limit of a fetch_url request: the page waits for its answer without a limit of its
    /// own, so a server that never finishes must not keep the call and its connection for ever.
    std::chrono::milliseconds fetch_limit{30000};
    /// Called by uninstall_product after the folder's path was judged and the shortcuts were
    /// deleted, just before the folder is opened for removal; tests change the folder there.
    std::function<void()> before_folder_removal;
    /// Called by relocate_dir and move_exe_to_dir after their paths were judged, just before the
    /// folders are opened for the rename; tests change the folders there.
    std::function<void()> before_move;
    /// Total limits of ping_host, send_feedback and a tracking post. Each limit, like fetch_limit,
    /// runs from the request's start: redirects share it.
    std::chrono::milliseconds probe_limit{4000};
    std::chrono::milliseconds report_limit{15000};
    std::chrono::milliseconds tracking_limit{10000};
    /// A download has no total limit, however long it takes; it ends when its server sends no
    /// body bytes for `download_read_limit` (while the file keeps up) or has not sent its whole
    /// head that long after connecting, and making each of its connections is bounded by
    /// `download_connect_limit`.
    std::chrono::milliseconds download_read_limit{30000};
    std::chrono::milliseconds download_connect_limit{30000};
    /// For tests: called as each later step of fetch_url, send_feedback and download_product
    /// (one that runs after the network answered) begins; a test throws from it.
    std::function<void()> continuation_hook;
    /// Creates the staged file a download is written into, in its opened folder; tests give one
    /// whose commit fails.
    std::function<Result<platform::StagedFile>(const platform::OpenFolder& folder, const std::string& name)>
        create_download_file = [](const platform::OpenFolder& folder, const std::string& name) {
            return platform::StagedFile::create(folder, name, kDownloadStaging);
        };
};

}  // namespace korvelin::commands
