// Reference for the start-up benchmark: the smallest WebKitGTK window with a page and a
// script message handler with reply, drivable by the web driver like the launcher.

#include <webkit2/webkit2.h>

#include <cstring>

static const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>minimal</title></head>"
    "<body><h1>minimal page</h1><script>window.korvelinShell = {invoke: (cmd, args) =>"
    " window.webkit.messageHandlers.bench.postMessage({cmd, args})};</script></body></html>";

static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "1.0.7");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                       "user-content-manager", content,
                                                       "is-controlled-by-automation", automation, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                     window);
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer v) {
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, "korvelin-launcher");
            webkit_automation_session_set_application_info(s, info);
            webkit_application_info_unref(info);
            g_signal_connect(s, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) {
                return static_cast<WebKitWebView*>(v);
            }), v);
        }), view);
    }
    webkit_web_view_load_html(view, kPage, "https://minimal.invalid/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
