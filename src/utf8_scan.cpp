/*
 * Decodes the one UTF-8 sequence at the start of a text. The lead byte fixes the sequence's length
 * and the allowed range of its second byte, each later byte must be a continuation byte, and a
 * text that ends early is marked cut. For example, E2 82 AC gives length 3 and value 0x20AC.
 */
#include "utf8_scan.h"

namespace korvelin {

Utf8Scan utf8_scan_at(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80) return {1, 1, false, lead};
    std::size_t need;
    std::uint32_t value;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {};
    }
    Utf8Scan scan;
    for (std::size_t i = 1; i < need; ++i) {
        // valid_prefix counts the bytes accepted so far. E2 82 followed by the end gives cut,
        // valid_prefix 2 and length 0, so a caller can tell a sequence split at a buffer's end
        // from one that is broken.
        if (i >= s.size()) {
            scan.cut = true;
            return scan;
        }
        const auto b = static_cast<unsigned char>(s[i]);
        const bool ok = i == 1 ? (b >= low && b <= high) : (b & 0xC0) == 0x80;
        if (!ok) return scan;
        scan.valid_prefix = i + 1;
        value = (value << 6) | (b & 0x3F);
    }
    scan.length = need;
    scan.value = value;
    return scan;
}

}  // namespace korvelin
