#pragma once
// The answer records and the progress event payload, and their JSON forms: compact, with a
// fixed key order. They sit with the commands because fetch_url writes its own answer and a
// download its own progress events.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvelin::commands {

struct CommandResult {
    bool success = false;
    std::string message;

    static CommandResult ok(std::string message) { return {true, std::move(message)}; }
    static CommandResult failed(std::string message) { return {false, std::move(message)}; }
};

struct FetchResult {
    bool success = false;
    std::string data;
    std::uint16_t status = 0;
};

struct DownloadProgress {
    std::string product_id;
    double progress = 0.0;
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
};

inline constexpr std::string_view kDownloadProgressEvent = "download-progress";

std::string to_json(const CommandResult& record);
std::string to_json(const FetchResult& record);
std::string to_json(const DownloadProgress& record);

}  // namespace korvelin::commands
