/*
 * Counts written bytes, turns them into percent events and emits them through the event sink;
 * nothing is emitted when no sink is set.
 */
#include "commands/downloads/download_progress.h"

namespace korvelin::commands {

void DownloadProgressEmitter::piece_written(std::uint64_t length) {
    downloaded_ += length;
    // With no known total (0), every piece reports 0 percent; 512 of 2048 bytes gives 25.0.
    emit(total_ == 0 ? 0.0 : static_cast<double>(downloaded_) / static_cast<double>(total_) * 100.0);
}

void DownloadProgressEmitter::finished() { emit(100.0); }

void DownloadProgressEmitter::emit(double progress) const {
    if (!events_) return;
    DownloadProgress record{product_id_, progress, downloaded_, total_};
    try {
        events_->emit(kDownloadProgressEvent, to_json(record));
    } catch (...) {
        // A lost event is no reason to stop the download.
    }
}

}  // namespace korvelin::commands
