#include "net/proxy.h"

#include <initializer_list>

namespace korvelin::net {

namespace {

// The first of the names that is set to something; an empty value counts as unset.
std::string first_set(const Env& env, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (auto value = env.var(name); value && !value->empty()) return *value;
    }
    return {};
}

}  // namespace

ProxySettings proxy_for(const Env& env, std::string_view scheme) {
    ProxySettings settings;
    if (scheme == "https") settings.proxy = first_set(env, {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"});
    else settings.proxy = first_set(env, {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"});
    settings.no_proxy = first_set(env, {"NO_PROXY", "no_proxy"});
    return settings;
}

}  // namespace korvelin::net
