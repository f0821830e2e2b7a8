#pragma once
// Reason phrases of the IANA HTTP status code registry.

#include <string>
#include <string_view>

namespace korvelin::net {

/// The registered reason phrase of a status code, or empty when the code has none.
std::string_view reason_phrase(unsigned code);

/// The code in decimal, one blank and its reason phrase ("404 Not Found"),
/// or "<unknown status code>" in place of a phrase the registry does not have.
std::string status_text(unsigned code);

}  // namespace korvelin::net
