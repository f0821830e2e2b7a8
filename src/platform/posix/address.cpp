/*
 * Hands a URL to the desktop's default handler through GIO; a failed launch is silently dropped.
 */
#include "platform/address.h"

#include <gio/gio.h>

namespace korvelin::platform {

void open_address(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error) && error) g_error_free(error);
}

}  // namespace korvelin::platform
