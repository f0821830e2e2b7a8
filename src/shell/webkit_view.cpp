/*
 * Runs the WebKitGTK view that shows the launcher's page. It serves the bundled assets over the
 * app scheme and injects the bridge and void-colour scripts into the top frame of its own pages.
 * Calls go from on_message through from_main_frame's frame-key check to handle_call, and the
 * answer returns on the main thread through deliver_answer. Events go the other way: emit may run
 * on any thread, queues under pending_mutex_ and schedules one idle source, and deliver_pending
 * sends the batch as one script. view_gone_ and delivery_scheduled_ are shared by emit,
 * deliver_pending, the "destroy" handler and the destructor.
 */
#include "shell/webkit_view.h"

#include <filesystem>

#include "ipc/dispatcher.h"
#include "platform/folders.h"
#include "platform/posix/base_folders.h"
#include "shell/builtins.h"
#include "shell/script_dialog.h"

namespace korvelin::shell {

namespace {

// Injected before any page script, into the top frame of our own pages only. The handler is
// there in every frame, and its messages do not say which frame sent them: each call carries
// the view's frame key, which only this script holds, taken with the channel's own post before
// any page script could replace it.
constexpr const char* kBridgeScript = R"JS((() => {
  if (window.top !== window || window.korvelinShell) return;
  const channel = window.webkit.messageHandlers.korvelin;
  const post = channel.postMessage.bind(channel);
  const key = __FRAME_KEY__;
  const callbacks = new Map();
  let nextId = 1;
  const errorText = (e) => (e && typeof e === "object" && "message" in e) ? String(e.message) : String(e);
  const shell = {
    invoke(cmd, args) {
      const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      const message = raw ? { key, cmd: String(cmd), raw: true }
        : { key, cmd: String(cmd), args: args === undefined ? {} : args };
      return post(message).catch((e) => { throw errorText(e); });
    },
    registerCallback(cb) { const id = nextId++; callbacks.set(id, cb); return id; },
    unregisterCallback(id) { callbacks.delete(id); },
    platform: Object.freeze(__PLATFORM__),
  };
  Object.defineProperty(shell, "__deliver", {
    value(batch) {
      for (const e of batch) for (const id of e.ids) {
        const cb = callbacks.get(id);
        if (cb) try { cb({ event: e.event, id, payload: e.payload }); } catch (err) { console.error(err); }
      }
    },
  });
  Object.defineProperty(window, "korvelinShell", { value: Object.freeze(shell), enumerable: false });
})();)JS";

// Tells the shell the page's void colour whenever the theme on the root element changes, so
// that the next start opens in that colour before the page exists.
constexpr const char* kVoidColourScript = R"JS((() => {
  if (window.top !== window) return;
  const channel = window.webkit.messageHandlers.korvelinVoid;
  const post = channel.postMessage.bind(channel);
  const key = __FRAME_KEY__;
  let last = "";
  const report = () => {
    const colour = getComputedStyle(document.documentElement).getPropertyValue("--bg-void").trim();
    if (!colour || colour === last) return;
    last = colour;
    post({ key, colour }).catch(() => {});
  };
  const watch = () => new MutationObserver(report)
    .observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  if (document.documentElement) watch();
  else new MutationObserver((_, seen) => {
    if (!document.documentElement) return;
    seen.disconnect();
    watch();
  }).observe(document, { childList: true });
})();)JS";

// Until the page sets its theme on the root element, its void is the one it last had, so that
// the page's own first frames do not flash the default theme's void.
std::string void_style_sheet(Rgb colour) {
    // The selector matches only while the root element has no data-theme attribute. Once the page
    // sets its theme, the page's own --bg-void applies again.
    return ":root:not([data-theme]) { --bg-void: " + colour_text(colour) + " !important; }";
}

// Each 0–255 channel is scaled to GDK's 0.0–1.0 range with full opacity; for example r = 255 gives
// 1.0 and r = 51 gives 0.2.
GdkRGBA gdk_colour(Rgb c) { return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, 1.0}; }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again. For example, replacing "a" with "aa" in "a" gives "aa" and stops.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// The web view's storage; without any home it lives under /tmp rather than nowhere.
std::filesystem::path data_base(const Env& env, const char* xdg, const char* under_home) {
    // platform::base_folder picks the folder from the XDG variable or from home. When neither
    // gives one, the storage goes under /tmp with the same relative path, for example /tmp/.cache.
    return platform::base_folder(env, xdg, under_home).value_or(std::filesystem::path("/tmp") / under_home);
}

}  // namespace

PageView::PageView(const app::AppContext& app, MainWindow& window, commands::Context& ctx, const Env& env,
                   ViewOptions options)
    : app_(app), window_(window), ctx_(ctx), env_(env), options_(options) {
    // GLib allocates the random UUID text, so it is copied into frame_key_ and then freed with
    // g_free.
    char* key = g_uuid_string_random();
    frame_key_ = key;
    g_free(key);
    // Data and cache are kept apart, each in a folder named by the application identifier.
    const auto data_dir = data_base(env, "XDG_DATA_HOME", ".local/share") / app.identity.identifier;
    const auto cache_dir = data_base(env, "XDG_CACHE_HOME", ".cache") / app.identity.identifier;
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    // The web context holds its own reference to the data manager, so this function's reference is
    // dropped right away.
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // Requests on the app scheme are answered from the bundled assets by on_scheme_request.
    // Marking the scheme as CORS-enabled and secure lets its pages use fetch and APIs that need a
    // secure context.
    webkit_web_context_register_uri_scheme(web_context_, kAppScheme, on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);

    // Automation is enabled only when asked for. The "automation-started" handler then gives the
    // driver this view instead of a new one.
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(web_context_, TRUE);
        g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The list ends at the first null. Without a dev URL, the second entry is null, so only
    // app-scheme pages get the scripts.
    const char* allow[] = {"korvelin://*/*", app.dev_url.empty() ? nullptr : "http://127.0.0.1:1420/*", nullptr};
    // Injecting at document start in the top frame lets the bridge take the channel's post and the
    // frame key before any page script runs.
    WebKitUserScript* script = webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    const std::string void_colour_script = with_frame_key(kVoidColourScript);
    WebKitUserScript* watcher = webkit_user_script_new(void_colour_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, watcher);
    webkit_user_script_unref(watcher);
    // content_ must be set before use_void_style, which adds the style sheet to it.
    content_ = content;
    use_void_style(options_.background);
    // Two handlers with replies: "korvelin" carries calls, and "korvelinVoid" carries colour
    // reports. Each has its own callback.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvelin", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::korvelin", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvelinVoid", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::korvelinVoid", G_CALLBACK(on_void_colour), this);

    // Compositing on demand: with it off, the page's animated layers are painted on the web
    // process's main thread and every bridge answer waits behind a frame (~150 ms a call).
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "enable-write-console-messages-to-stdout", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "enable-back-forward-navigation-gestures", FALSE,
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND, nullptr);

    // The view takes its own references to the context, content manager and settings, so the local
    // references to settings and content are dropped afterwards.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                         content, "settings", settings, "is-controlled-by-automation",
                                         options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    // Ours until this object goes, so that a late event batch meets a live object, never freed memory.
    g_object_ref_sink(view_);
    // After "destroy", emit stops queuing events and queued events are dropped, so deliver_pending
    // never scripts a destroyed widget.
    g_signal_connect(view_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
        auto* page = static_cast<PageView*>(self);
        std::lock_guard guard(page->pending_mutex_);
        page->view_gone_ = true;
        page->pending_.clear();
    }), this);
    // Until the page paints, the view shows the void colour the page last had, not white.
    const GdkRGBA void_colour = gdk_colour(options_.background);
    webkit_web_view_set_background_color(view_, &void_colour);

    // Navigation is limited to the launcher's own pages and about:blank; new windows are refused.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    handle_script_dialogs(view_, window_.gtk(), app.window.title);
    // The recovery helper reloads the page through load(), so a reload again picks the dev URL or
    // the app origin.
    option_menus_ = std::make_unique<OptionMenus>(view_);
    recovery_ = std::make_unique<PageRecovery>(view_, window_.gtk(), app.window.title, env_, [this] { load(); });
    // A new document has new callbacks: listeners of the old one are gone.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        // At commit the old document's callback ids become meaningless, so events are no longer
        // routed to them.
        if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageView*>(self)->listeners_.clear();
    }), this);
    // No second window: links leave through open_url.
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
        // Returning null refuses every request for a new view.
        return nullptr;
    }), nullptr);
    // Ctrl with the wheel or with plus and minus never zooms the page.
    g_signal_connect(view_, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEventScroll* e, gpointer) -> gboolean {
        // Any scroll with Ctrl held is consumed, so neither a zoom nor a scroll reaches the page
        // from it.
        return (e->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
    }), nullptr);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer) -> gboolean {
        // Only Ctrl with the zoom keys is consumed. Every other key, including other Ctrl
        // shortcuts, still reaches the page.
        if (!(e->state & GDK_CONTROL_MASK)) return FALSE;
        switch (e->keyval) {
            case GDK_KEY_plus: case GDK_KEY_minus: case GDK_KEY_equal: case GDK_KEY_0:
            case GDK_KEY_KP_Add: case GDK_KEY_KP_Subtract: case GDK_KEY_KP_0:
                return TRUE;
            default:
                return FALSE;
        }
    }), nullptr);
    g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer) {
        // Any zoom change from elsewhere is undone. Setting 1.0 notifies again, but the level is
        // then already 1.0, so it stops there.
        if (webkit_web_view_get_zoom_level(v) != 1.0) webkit_web_view_set_zoom_level(v, 1.0);
    }), nullptr);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer w) -> gboolean {
        // The window records the press, and FALSE lets the page still receive it.
        static_cast<MainWindow*>(w)->note_button_press(e);
        return FALSE;
    }), &window_);
    // Closing the view (the web driver deleting its session) closes the window.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) {
        gtk_window_close(static_cast<MainWindow*>(w)->gtk());
    }), &window_);
}

PageView::~PageView() {
    {
        // The pending idle source holds a raw `this`. Removing it under the mutex ensures
        // deliver_pending never runs on a freed object.
        std::lock_guard guard(pending_mutex_);
        view_gone_ = true;
        if (delivery_scheduled_) g_source_remove(delivery_source_);
        delivery_scheduled_ = false;
    }
    // Both pointers are checked in case construction did not get that far.
    if (view_) g_object_unref(view_);
    if (web_context_) g_object_unref(web_context_);
}

void PageView::use_void_style(Rgb colour) {
    // This uses the same allow list as the scripts, so the sheet applies to exactly the pages that
    // report their colour.
    const char* allow[] = {"korvelin://*/*", app_.dev_url.empty() ? nullptr : "http://127.0.0.1:1420/*", nullptr};
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(void_style_sheet(colour).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
    // Removing every sheet first leaves only the latest colour's sheet, so reports do not pile up
    // rules.
    webkit_user_content_manager_remove_all_style_sheets(content_);
    webkit_user_content_manager_add_style_sheet(content_, sheet);
    webkit_user_style_sheet_unref(sheet);
}

std::string PageView::with_frame_key(const char* script) const {
    // The placeholder sits where both scripts expect a string value, so the key goes in as
    // ipc::json_string's output.
    return replace_all(script, "__FRAME_KEY__", ipc::json_string(frame_key_));
}

std::string PageView::bridge_script() const {
    // The page gets these values frozen and read-only through korvelinShell.platform.
    nlohmann::json platform = {{"installRoot", platform::install_root(env_)},
                               {"separator", std::string(1, platform::kSeparator)}};
    return replace_all(with_frame_key(kBridgeScript), "__PLATFORM__", platform.dump());
}

bool PageView::from_main_frame(JSCValue* message) const {
    // The page check uses the view's current address, since the message does not say which frame
    // sent it. The key check then excludes frames that lack the injected key.
    if (!is_own_page(webkit_web_view_get_uri(view_)) || !jsc_value_is_object(message)) return false;
    JSCValue* key = jsc_value_object_get_property(message, "key");
    bool same = false;
    if (key && jsc_value_is_string(key)) {
        char* text = jsc_value_to_string(key);
        // jsc_value_to_string can give null, and comparing a std::string with a null pointer is
        // undefined behaviour, so null counts as a mismatch.
        same = text && frame_key_ == text;
        g_free(text);
    }
    if (key) g_object_unref(key);
    return same;
}

void PageView::load() {
    // A configured dev URL takes precedence over the bundled page.
    if (!app_.dev_url.empty())
        webkit_web_view_load_uri(view_, app_.dev_url.c_str());
    else
        webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + "/" + app_.window.url).c_str());
}

bool PageView::is_own_page(const char* uri) const {
    if (!uri) return false;
    const std::string_view u(uri);
    const std::string own = std::string(kAppOrigin) + "/";
    if (u.rfind(own, 0) == 0) return true;
    return !app_.dev_url.empty() && u.rfind(app_.dev_url, 0) == 0;
}

void PageView::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* view = static_cast<PageView*>(self);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request with no path is served the asset for "/".
    const app::Asset* asset = app::find_asset(view->app_.assets, path ? path : "/");
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page in this build");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The table lives as long as the executable: hand the bytes over without a copy.
    GInputStream* stream = g_memory_input_stream_new_from_data(asset->bytes.data(),
                                                               static_cast<gssize>(asset->bytes.size()), nullptr);
    // The response length is the asset's exact byte count, so WebKit knows the size before reading
    // the stream.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
    const std::string type(app::content_type_for(asset->path));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // The content type is set both on the response and as an HTTP header.
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

gboolean PageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) {
    auto* view = static_cast<PageView*>(self);
    // Requests for new windows are refused, matching the "create" handler.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(req);
        // Any other address is ignored rather than opened in the view.
        if (view->is_own_page(uri) || (uri && std::string_view(uri) == "about:blank")) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    // FALSE leaves response decisions to WebKit's default handling.
    return FALSE;
}

gboolean PageView::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer self) {
    auto* view = static_cast<PageView*>(self);
    // Messages from any other page or frame get an error reply and never reach a command.
    if (!view->from_main_frame(value)) {
        webkit_script_message_reply_return_error_message(
            reply, "calls are served only for the main frame of the launcher's own page");
        return TRUE;
    }
    // When the value cannot become JSON, "null" goes on, and handle_call then rejects it as having
    // no command name.
    char* json = jsc_value_to_json(value, 0);
    view->handle_call(json ? json : "null", reply, jsc_value_get_context(value));
    g_free(json);
    return TRUE;
}

gboolean PageView::on_void_colour(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
    auto* view = static_cast<PageView*>(self);
    if (!view->from_main_frame(value)) {
        webkit_script_message_reply_return_error_message(reply, "цвет принимается только от собственной страницы");
        return TRUE;
    }
    // The colour must be a JS string; any other type is refused before parsing.
    JSCValue* reported = jsc_value_object_get_property(value, "colour");
    const bool is_text = reported && jsc_value_is_string(reported);
    char* text = is_text ? jsc_value_to_string(reported) : nullptr;
    if (reported) g_object_unref(reported);
    if (!is_text) {
        webkit_script_message_reply_return_error_message(reply, "цвет страницы должен быть строкой");
        return TRUE;
    }
    // The colour is parsed before anything changes, so an invalid one leaves the view, the style
    // sheet and the window's saved background as they were.
    const auto colour = parse_page_colour(text ? text : "");
    g_free(text);
    if (!colour) {
        webkit_script_message_reply_return_error_message(reply, colour.error().c_str());
        return TRUE;
    }
    // The one colour is applied in three places: the view's background now, the style sheet for
    // the next document, and the window, which keeps it for the next start.
    const GdkRGBA rgba = gdk_colour(colour.value());
    webkit_web_view_set_background_color(view->view_, &rgba);
    view->use_void_style(colour.value());
    view->window_.keep_page_background(colour.value());
    // The script's promise resolves with null once the colour is taken.
    JSCValue* done = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, done);
    g_object_unref(done);
    return TRUE;
}

namespace {

// Hands one answer to the page on the main thread, whichever thread produced it.
struct PendingAnswer {
    // A reference taken in handle_call, released in deliver_answer.
    WebKitScriptMessageReply* reply;
    // The page's JS context, also referenced in handle_call, used to build the answer value.
    JSCContext* js;
    bool ok;
    // The JSON text when `ok` is true, and the error text otherwise.
    std::string payload;
};

gboolean deliver_answer(gpointer data) {
    auto* a = static_cast<PendingAnswer*>(data);
    if (a->ok) {
        // An ok answer must parse as JSON. If it does not, the call is rejected rather than
        // resolved with nothing.
        JSCValue* value = jsc_value_new_from_json(a->js, a->payload.c_str());
        if (value) {
            webkit_script_message_reply_return_value(a->reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(a->reply, "the answer is not valid JSON");
        }
    } else {
        webkit_script_message_reply_return_error_message(a->reply, a->payload.c_str());
    }
    // The references taken in handle_call are released here, once for each answer, and the
    // PendingAnswer created in the reply callback is freed with them.
    webkit_script_message_reply_unref(a->reply);
    g_object_unref(a->js);
    delete a;
    return G_SOURCE_REMOVE;
}

}  // namespace

void PageView::handle_call(const std::string& json, WebKitScriptMessageReply* reply, JSCContext* js) {
    // These references keep the reply and the context alive until the answer is delivered, which
    // may come later from another thread.
    webkit_script_message_reply_ref(reply);
    g_object_ref(js);
    ipc::Reply answer([reply, js](bool ok, std::string payload) {
        // Runs at once on the main thread; elsewhere it is queued to it.
        g_main_context_invoke(nullptr, deliver_answer, new PendingAnswer{reply, js, ok, std::move(payload)});
    });

    const auto message = nlohmann::json::parse(json, nullptr, false);
    // The rejection goes through `answer`, so it too reaches the page through deliver_answer.
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        answer.reject("a call needs a command name");
        return;
    }
    ipc::Call call;
    call.name = message["cmd"].get<std::string>();
    // "raw" takes precedence: a raw call carries no args in the message. Without either key, the
    // args stay default.
    if (message.contains("raw")) call.raw_payload = true;
    else if (message.contains("args")) call.args = message["args"];

    // Builtins are tried first and run on this thread with the listeners and the window.
    // Everything else goes to the dispatcher.
    if (is_builtin_name(call.name)) {
        const auto result = run_builtin(app_, call.name, call.args, listeners_, window_);
        if (result.ok) answer.resolve(result.json_or_error);
        else answer.reject(result.json_or_error);
        return;
    }
    // A name the dispatcher does not know is rejected with its own text instead of being left
    // unanswered.
    if (!ipc::dispatch_command(call, answer, ctx_)) answer.reject(ipc::unknown_command_text(call.name));
}

void PageView::emit(std::string_view event, std::string payload_json) {
    std::lock_guard guard(pending_mutex_);
    // After the view is gone, events are dropped without scheduling anything.
    if (view_gone_) return;  // the window is closing: nobody is left to hear it
    pending_.push_back({std::string(event), std::move(payload_json)});
    // Only one idle source is pending at a time. Further emits before it runs join the same batch.
    if (!delivery_scheduled_) {
        delivery_scheduled_ = true;
        delivery_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, deliver_pending, this, nullptr);
    }
}

gboolean PageView::deliver_pending(gpointer self) {
    auto* view = static_cast<PageView*>(self);
    std::vector<Pending> batch;
    {
        std::lock_guard guard(view->pending_mutex_);
        // The queue is emptied and the flag cleared under the lock, so an emit from another thread
        // after this point schedules a new source.
        batch.swap(view->pending_);
        view->delivery_scheduled_ = false;
        // Destroyed in the same turn of the loop that queued this batch.
        if (view->view_gone_) return G_SOURCE_REMOVE;
    }
    // Everything that arrived since the last turn of the loop reaches the page in one script.
    std::string script = "window.korvelinShell&&window.korvelinShell.__deliver([";
    bool any = false;
    for (const auto& p : batch) {
        // Events that no callback listens to are left out of the script.
        const auto ids = view->listeners_.handlers(p.event);
        if (ids.empty()) continue;
        if (any) script += ',';
        any = true;
        // The payload is inserted verbatim, so it must already be valid JSON, or the whole batch
        // script fails in the page.
        script += "{\"event\":" + ipc::json_string(p.event) + ",\"ids\":" + nlohmann::json(ids).dump() +
                  ",\"payload\":" + p.payload + "}";
    }
    script += "])";
    // When no event in the batch has a listener, no script is sent.
    if (any)
        webkit_web_view_evaluate_javascript(view->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    return G_SOURCE_REMOVE;
}

void PageView::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* view = static_cast<PageView*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, view->app_.identity.package_name.c_str());
    webkit_application_info_set_version(info, 1, 0, 7);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The driver's request for a web view gets this existing view, so automation drives the one
    // window instead of opening another.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) -> WebKitWebView* {
        return static_cast<PageView*>(v)->view_;
    }), view);
}

}  // namespace korvelin::shell
