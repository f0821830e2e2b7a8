#pragma once
// Proxies come only from the environment variables HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and
// NO_PROXY, each in upper or lower case, read from the Env given (never behind its back).

#include <string>
#include <string_view>

#include "env.h"

namespace korvelin::net {

struct ProxySettings {
    std::string proxy;     // empty: connect directly
    std::string no_proxy;  // hosts that bypass the proxy, comma-separated; empty: none
};

/// The proxy for an address of the given scheme ("http" or "https").
ProxySettings proxy_for(const Env& env, std::string_view scheme);

}  // namespace korvelin::net
