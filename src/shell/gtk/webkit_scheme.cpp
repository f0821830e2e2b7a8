/*
 * Serves the embedded page files under the application's scheme. on_request looks each request
 * path up in the app's asset table and answers with its bytes and content type, or fails with
 * not-found. serve_app_scheme registers that handler and marks the scheme CORS-enabled and secure.
 */
#include "shell/gtk/webkit_scheme.h"

#include <string>

namespace korvelin::shell {

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer app_context) {
    const auto& app = *static_cast<const app::AppContext*>(app_context);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request with no path is looked up as "/".
    const app::Asset* asset = app::find_asset(app.assets, path ? path : "/");
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page in this build");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The table lives as long as the executable: hand the bytes over without a copy.
    GInputStream* stream = g_memory_input_stream_new_from_data(asset->bytes.data(),
                                                               static_cast<gssize>(asset->bytes.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream,
                                                                       static_cast<gint64>(asset->bytes.size()));
    // The type is held in a std::string so its c_str stays valid for both the response type and
    // the header.
    const std::string type(app::content_type_for(asset->path));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop this function's own references after the response has been handed to WebKit.
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void serve_app_scheme(WebKitWebContext* context, const app::AppContext& app) {
    // The context is passed as gpointer user data; on_request casts it back to const. There is no
    // destroy notify, so the app must outlive the context.
    webkit_web_context_register_uri_scheme(context, kWebKitScheme, on_request, const_cast<app::AppContext*>(&app),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kWebKitScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kWebKitScheme);
}

}  // namespace korvelin::shell
