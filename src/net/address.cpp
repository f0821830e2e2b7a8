/*
 * Turns user text into a request-ready http or https address with curl's URL API. It trims the
 * ends, drops inner tabs and line breaks, refuses any other control byte, then parses with spaces
 * and non-ASCII bytes percent-encoded. The scheme check and the returned URL both come from the
 * one parsed handle. Every error carries curl's message after "builder error: ".
 */
#include "net/address.h"

#include <curl/curl.h>

#include <memory>

namespace korvelin::net {

namespace {

// Bytes 0x80 and above are not trimmed, so non-ASCII text at the ends survives to be
// percent-encoded.
bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

std::string cleaned(std::string_view text) {
    while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    return out;
}

struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

}  // namespace

Result<Address> parse_address(std::string_view text) {
    const std::string input = cleaned(text);
    // A control character left inside (a NUL above all) is refused: the text is never cut at it.
    for (char c : input)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return fail(std::string("builder error: ") + curl_url_strerror(CURLUE_MALFORMED_INPUT));
    // Owned through UrlFree so the handle is freed on every early return below.
    std::unique_ptr<CURLU, UrlFree> handle(curl_url());
    if (!handle) return fail("builder error: out of memory");
    if (auto rc = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE);
        rc != CURLUE_OK)
        return fail(std::string("builder error: ") + curl_url_strerror(rc));

    char* scheme = nullptr;
    char* url = nullptr;
    Address address;
    // A scheme that cannot be read leaves address.scheme empty, which the next check refuses.
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) address.scheme = scheme;
    curl_free(scheme);
    if (address.scheme != "http" && address.scheme != "https") return fail("builder error: URL scheme is not allowed");
    const auto rc = curl_url_get(handle.get(), CURLUPART_URL, &url, 0);
    if (rc != CURLUE_OK || !url) {
        curl_free(url);
        return fail(std::string("builder error: ") + curl_url_strerror(rc));
    }
    address.url = url;
    curl_free(url);
    return address;
}

}  // namespace korvelin::net
