#include "platform/text.h"

#include <glib.h>

namespace korvelin::platform {

std::string valid_text(std::string_view bytes) {
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::string(bytes);
    char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

std::string lower_text(std::string_view text) {
    const std::string valid = valid_text(text);
    char* lower = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
    std::string result(lower);
    g_free(lower);
    return result;
}

}  // namespace korvelin::platform
