// Reference for the start-up benchmark: the smallest WebKitGTK window with a page and a
// script message handler with reply, drivable by the web driver like the launcher.
// With --page blink or --page grid it shows one endless animation instead, composited on demand
// as the launcher's view is: what one effect costs on this renderer before any page of ours.

#include <webkit2/webkit2.h>

#include <cstring>

static const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>minimal</title></head>"
    "<body><h1>minimal page</h1><script>window.korvelinShell = {invoke: (cmd, args) =>"
    " window.webkit.messageHandlers.bench.postMessage({cmd, args})};</script></body></html>";

// One 20 px square fading in and out: a compositor-only animation of a tiny layer.
static const char* kBlinkPage =
    "<!doctype html><html><head><meta charset=utf-8><title>minimal</title><style>"
    "html,body{margin:0;height:100%;background:#05070a;overflow:hidden}"
    "#d{position:fixed;left:100px;top:100px;width:20px;height:20px;background:#00e5ff;"
    "animation:b 1s ease-in-out infinite}@keyframes b{50%{opacity:.2}}"
    "</style></head><body><div id=d></div></body></html>";

// A grid over the whole window moving by transform, as a backdrop's grid does.
static const char* kGridPage =
    "<!doctype html><html><head><meta charset=utf-8><title>minimal</title><style>"
    "html,body{margin:0;height:100%;background:#05070a;overflow:hidden}"
    "#g{position:fixed;inset:-60px;opacity:.3;animation:m 20s linear infinite;"
    "background:repeating-linear-gradient(90deg,#00e5ff 0 1px,transparent 1px 50px)}"
    "@keyframes m{to{transform:translateX(50px)}}"
    "</style></head><body><div id=g></div></body></html>";

static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "1.0.7");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

int main(int argc, char** argv) {
    bool automation = false;
    const char* page = kPage;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;
        if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
            if (std::strcmp(argv[i + 1], "blink") == 0) page = kBlinkPage;
            if (std::strcmp(argv[i + 1], "grid") == 0) page = kGridPage;
            ++i;
        }
    }
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
    WebKitSettings* settings = webkit_settings_new();
    if (page != kPage)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                       "user-content-manager", content, "settings", settings,
                                                       "is-controlled-by-automation", automation, nullptr));
    g_object_unref(settings);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                     window);
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(
            context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer v) {
                WebKitApplicationInfo* info = webkit_application_info_new();
                webkit_application_info_set_name(info, "korvelin-launcher");
                webkit_automation_session_set_application_info(s, info);
                webkit_application_info_unref(info);
                g_signal_connect(s, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) {
                                     return static_cast<WebKitWebView*>(v);
                                 }),
                                 v);
            }),
            view);
    }
    webkit_web_view_load_html(view, page, "https://minimal.invalid/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
