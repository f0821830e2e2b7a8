#pragma once
// Well-formed UTF-8, as the log and the answers take it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvelin {

/// The length of the well-formed UTF-8 sequence at the start of `s` (not empty) and its scalar
/// in `cp`; 0 when the first byte starts no well-formed sequence (overlong forms, surrogates and
/// values above U+10FFFF included).
std::size_t utf8_sequence_at(std::string_view s, std::uint32_t& cp);

}  // namespace korvelin
