#pragma once
// Well-formed UTF-8, as the log, the answers, the feedback form and the Windows API take it:
// the one reader of UTF-8 sequences in the program.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvelin {

/// What starts a text (not empty) as UTF-8.
struct Utf8Scan {
    std::size_t length = 0;        // of the well-formed sequence at the start; 0: none
    std::size_t valid_prefix = 1;  // leading bytes that could still begin one (the maximal subpart, at least 1)
    bool cut = false;              // the text ends inside a sequence that is well formed so far
    std::uint32_t value = 0;       // the scalar when `length` is not 0
};

/// Reads the sequence at the start of `s`, not empty. Overlong forms, surrogates and values
/// above U+10FFFF are not well formed.
Utf8Scan utf8_scan_at(std::string_view s);

/// The length of the well-formed UTF-8 sequence at the start of `s` (not empty) and its scalar
/// in `cp`; 0 when the first byte starts no well-formed sequence.
inline std::size_t utf8_sequence_at(std::string_view s, std::uint32_t& cp) {
    const Utf8Scan scan = utf8_scan_at(s);
    if (scan.length) cp = scan.value;
    return scan.length;
}

}  // namespace korvelin
