#pragma once
// The "download-progress" events of one download: one per written piece, then the final 100.0.

#include <cstdint>
#include <string>

#include "commands/context.h"
#include "commands/records.h"

namespace korvelin::commands {

class DownloadProgressEmitter {
public:
    DownloadProgressEmitter(EventSink* events, std::string product_id, std::uint64_t total)
        : events_(events), product_id_(std::move(product_id)), total_(total) {}

    /// A piece of `length` bytes has been written.
    void piece_written(std::uint64_t length);
    /// The body has ended.
    void finished();

    std::uint64_t downloaded() const { return downloaded_; }
    std::uint64_t total() const { return total_; }

private:
    void emit(double progress) const;

    EventSink* events_;
    std::string product_id_;
    std::uint64_t total_;
    std::uint64_t downloaded_ = 0;
};

}  // namespace korvelin::commands
