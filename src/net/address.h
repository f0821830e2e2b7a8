#pragma once
// Reading an address the way the client will request it.

#include <string>
#include <string_view>

#include "result.h"

namespace korvelin::net {

struct Address {
    std::string url;     // normalized: spaces and non-ASCII bytes percent-encoded
    std::string scheme;  // "http" or "https"
};

/// The address, or the reason it cannot be requested (without the address itself).
/// As web addresses are read: surrounding blanks and control characters are dropped, and tabs
/// and line breaks inside are removed; any other control character inside (NUL, DEL) refuses the
/// address; only http and https are taken, and no scheme is guessed.
Result<Address> parse_address(std::string_view text);

}  // namespace korvelin::net
