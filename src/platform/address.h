#pragma once
// Hands a web address to the desktop's default handler (open_url).

#include <string>

namespace korvelin::platform {

/// Launches the default handler for the address, detached; failures are not reported.
void open_address(const std::string& url);

}  // namespace korvelin::platform
