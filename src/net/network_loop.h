#pragma once
// The network thread: one curl multi handle that drives every transfer of the process,
// created on first use. While the sink works on one piece the next one is gathered, and the
// transfer pauses once that one is full too: a slow consumer holds back the connection
// instead of piling up data, and a fast one never waits for the network between pieces.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/http_client.h"

namespace korvelin::net::detail {

struct Transfer {
    ~Transfer();

    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;  // as requested, for the error texts
    std::shared_ptr<BodySink> sink;
    Env env;  // for the proxy of each address in a redirect chain
    Method method = Method::get;
    std::chrono::milliseconds limit{0};                             // the total limit, if any
    std::optional<std::chrono::steady_clock::time_point> deadline;  // and when it ends
    std::optional<std::chrono::milliseconds> stall_limit;
    bool connected = false;  // the current address's connection is made: the stall limit counts
    std::chrono::steady_clock::time_point last_heard;  // the last body bytes, or since when the server is waited for
    bool length_ignored = false;                       // asked again, the Content-Length the client refused not read
    unsigned redirects = 0;                            // followed so far
    bool redirecting = false;                          // the response being read is a redirect that is followed
    char error_buffer[CURL_ERROR_SIZE] = {};

    // The header block being read; only the final one reaches the sink.
    bool in_block = false;
    bool block_has_location = false;
    std::optional<std::string> block_content_length;
    bool head_delivered = false;
    std::uint64_t announced = 0;  // what the head announced, to size the piece buffer

    std::string piece;
    std::string spare;  // a spent piece's memory, for the next one
    std::chrono::steady_clock::time_point piece_started;
    bool with_sink = false;     // the sink holds the head or a piece
    bool head_pending = false;  // what the sink holds is the head: no body is gathered yet
    bool paused = false;        // curl was told to hold the data back
    bool released = false;
    bool finished = false;
    std::optional<std::string> failure;
};

/// Puts a new transfer (its easy handle fully set) on the network thread.
void add_transfer(std::unique_ptr<Transfer> transfer);
/// From a continuation: go on with the body, or drop it.
void resume_transfer(std::uint64_t id, bool take_body, std::string spent = {});
/// Stops and joins the network thread (if it was started); see net::shutdown.
void stop_network();
/// A fresh transfer id.
std::uint64_t next_transfer_id();

/// The statuses whose Location is followed.
bool is_followed_redirect(long status);
/// The header list of a request of that method (no body type once a redirect made it a GET).
curl_slist* request_headers(Method method);

/// The easy handle's callbacks (userdata: the Transfer).
size_t on_header_line(char* data, size_t size, size_t count, void* user);
size_t on_body_bytes(char* data, size_t size, size_t count, void* user);
int on_connected(void* user, char* peer, char* local, int peer_port, int local_port);

/// Gives the transfer what is left of its total limit; false when nothing is left.
bool arm_time_limit(Transfer& t);

/// The error text for a failed transfer.
std::string error_text(CURLcode code, const char* detail, const std::string& url);

}  // namespace korvelin::net::detail
