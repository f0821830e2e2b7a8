#pragma once
// The body of a download, piece by piece into its file: the response head decides whether a
// file is created, each piece is written and reported before the next is taken.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/context.h"
#include "commands/downloads/download_progress.h"
#include "commands/downloads/files_being_written.h"
#include "commands/guard.h"
#include "commands/records.h"
#include "net/http_client.h"
#include "platform/files.h"
#include "platform/staged_file.h"

namespace korvelin::commands {

struct DownloadJob {
    Context* ctx = nullptr;
    std::string product_id;
    std::string path;                                    // target folder joined with the file name
    std::shared_ptr<const platform::OpenFolder> folder;  // the target folder, opened: the file is made there
    std::string file_name;
    std::string tracking_kind;       // "download" or "update"
    FilesBeingWritten::Claim claim;  // the file, until the job has answered
    std::function<void(CommandResult)> done;
    OnThrow on_throw;  // a step that throws answers through this instead
};

/// Answers the job exactly once (through `on_throw` when a step throws). Blocking work (the file, the log) runs as
/// runtime tasks, never on the network thread.
std::shared_ptr<net::BodySink> make_download_sink(DownloadJob job);

}  // namespace korvelin::commands
