#pragma once
// The root certificates that the HTTP client trusts, compiled in at build time (PEM).

#include <string_view>

namespace korvelin::net {

std::string_view ca_bundle();

}  // namespace korvelin::net
