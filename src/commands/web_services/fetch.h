#pragma once
// fetch_url: remote content for the page.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/context.h"
#include "commands/guard.h"
#include "commands/records.h"

namespace korvelin::commands {

/// The largest body that fetch_url reads; a larger one is answered as a failed read.
inline constexpr std::uint64_t kFetchBodyLimit = 32u << 20;
/// The longest text of a body that fetch_url hands the page, as escaped in its JSON answer:
/// twice the body's cap, so that any body of text within it passes (each byte escaped to at
/// most two), while control bytes (six each) or undecodable ones (three) may not.
inline constexpr std::uint64_t kFetchTextLimit = 2 * kFetchBodyLimit;

/// Runs on a runtime worker; `done` is called exactly once, from any thread, with the answer
/// (a `FetchResult`) already written as JSON.
/// A later step that throws goes to `on_throw` instead.
void fetch_url(Context& ctx, std::string url, std::function<void(std::string answer_json)> done, OnThrow on_throw = {});

/// The `FetchResult` JSON of a body read in pieces: the bytes decoded as UTF-8 (each maximal
/// invalid sequence, also one cut by a piece's end, replaced by U+FFFD) and escaped as a JSON
/// string in the same pass. Each piece's memory is given back once it is written. A text longer
/// than kFetchTextLimit is a failed read instead.
std::string fetch_answer_json(bool success, std::vector<std::string> pieces, std::uint16_t status);

}  // namespace korvelin::commands
