#pragma once
// The answer records and the progress event payload, written as compact JSON
// with a fixed key order.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvelin::ipc {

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

/// A JSON string literal: escapes only the quote, the backslash and control characters.
std::string json_string(std::string_view text);
/// Appends `text` escaped as the inside of a JSON string (the quotes are the caller's).
void append_json_escaped(std::string& out, std::string_view text);
/// Shortest text that reads back to the same double; whole numbers keep ".0"; non-finite is null.
std::string json_double(double value);

}  // namespace korvelin::ipc
