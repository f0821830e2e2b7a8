/*
 * Builds and owns one WebKitGTK view of the launcher's page, and carries the page's calls and the
 * shell's events across it. The constructor runs its steps in a fixed order: the web context comes
 * first, then the content manager with the injected scripts and reply handlers, then the view that
 * takes both, and only then the signals on that view. Page calls come in through on_message, are
 * checked by from_main_frame against the own-page prefixes and the per-view frame key, and are
 * answered on the main thread through deliver_answer. Events from any thread are queued under
 * pending_mutex_ by emit and flushed by deliver_pending, one script per turn of the loop;
 * view_gone_ and the saved idle source id let destruction cancel a batch that has not yet run.
 */
#include "shell/gtk/webkit_view.h"

#include "platform/web_view_folders.h"
#include "shell/gtk/webkit_scheme.h"
#include "shell/gtk/webkit_script_dialog.h"
#include "shell/page_calls.h"

namespace korvelin::shell {

namespace {

// The transports on WebKit: script message handlers with reply, whose post gives a promise of
// the answer. One for the page's calls, one for its void colour.
constexpr const char* kCallHandler = "korvelin";
constexpr const char* kVoidHandler = "korvelinVoid";

// Both handlers are registered with reply, so the channel is the handler's object path under
// window.webkit.messageHandlers and the kind is reply; the bridge script receives this pair as its
// __TRANSPORT__ value.
Transport transport_through(const char* handler) {
    return {Transport::Kind::reply, std::string("window.webkit.messageHandlers.") + handler};
}

// Scales each 0–255 channel to 0–1 and is always opaque; for example {255, 128, 0} gives {1.0,
// about 0.502, 0.0, 1.0}.
GdkRGBA gdk_colour(Rgb c) { return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, 1.0}; }

// Known only to the scripts injected into the top frame: a random one for each view.
std::string new_frame_key() {
    // GLib allocates the string, so it is copied into a std::string and freed at once; the key
    // then lives only in frame_key_.
    char* key = g_uuid_string_random();
    std::string text = key;
    g_free(key);
    return text;
}

}  // namespace

OwnPagePatterns::OwnPagePatterns(const app::AppContext& app) {
    // WebKit's match-pattern syntax: any host and any path under the application scheme.
    patterns_.push_back(std::string(kWebKitScheme) + "://*/*");
    // Appending "*" to the development server's address matches every page beneath it.
    if (!app.dev_url.empty()) patterns_.push_back(app.dev_url + "*");
    // The pointers point into the strings in patterns_. patterns_ is never changed after this
    // loop, and copying is deleted, so the pointers stay valid as long as this object lives.
    for (const auto& pattern : patterns_) list_.push_back(pattern.c_str());
    // WebKit reads the list up to this null entry.
    list_.push_back(nullptr);
}

PageView::PageView(const app::AppContext& app, MainWindow& window, commands::Context& ctx, const Env& env,
                   ViewOptions options)
    : app_(app),
      window_(window),
      ctx_(ctx),
      env_(env),
      options_(options),
      own_pages_(app),
      frame_key_(new_frame_key()) {
    // web_context_ must exist before allow_automation and make_view. add_page_scripts creates
    // content_, which make_view hands to the view, and every later step connects signals on view_.
    // own_pages_ and frame_key_ are already set by the initialiser list, because the scripts need
    // them.
    make_web_context();
    if (options_.automation) allow_automation();
    add_page_scripts();
    make_view();
    keep_to_own_pages();
    use_launcher_dialogs();
    forget_listeners_of_each_old_document();
    keep_zoom_fixed();
    follow_the_window();
}

void PageView::make_web_context() {
    // Data and cache folders are chosen per application identifier, so the page's storage is kept
    // apart for each application.
    const auto folders = platform::web_view_folders(env_, app_.identity.identifier);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folders.data.c_str(), "base-cache-directory", folders.cache.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    // The web context keeps its own reference to the data manager, so this one is dropped.
    g_object_unref(data);
    // With the memory cache on, every element showing one of the table's images shares one
    // request and one decoded copy; without it the coin's 28 slices each decoded their own.
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    // The application scheme is served through this context, so any view made on it can load the
    // page's own addresses.
    serve_app_scheme(web_context_, app_);
}

void PageView::allow_automation() {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    // this is passed as user data, so on_automation_started can set the session up and hand it
    // this view.
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
}

void PageView::add_page_scripts() {
    content_ = webkit_user_content_manager_new();
    // The same prefixes go into both scripts as __OWN_PAGES__, and from_main_frame checks against
    // the same prefixes.
    const auto own = own_page_prefixes(app_, kWebKitOrigin);
    add_script(bridge_script(transport_through(kCallHandler), frame_key_, own, env_));
    add_script(void_colour_script(transport_through(kVoidHandler), frame_key_, own));
    // The first void style uses the colour passed in the options; on_void_colour replaces it
    // later.
    use_void_style(options_.background);
    // A null world name registers the handler in the page's default script world.
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kCallHandler, nullptr);
    // The detailed signal name "::handler" makes each callback receive only messages posted to its
    // own handler.
    g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kCallHandler).c_str(),
                     G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kVoidHandler, nullptr);
    g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kVoidHandler).c_str(),
                     G_CALLBACK(on_void_colour), this);
}

void PageView::add_script(const std::string& source) {
    // Injected only into the top frame, at document start, and only on addresses that match
    // own_pages_; the block list is null.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages_.list(),
                                                      nullptr);
    webkit_user_content_manager_add_script(content_, script);
    // The manager holds its own reference to the script.
    webkit_user_script_unref(script);
}

void PageView::make_view() {
    // Compositing on demand: with it off, the page's animated layers are painted on the web
    // process's main thread and every bridge answer waits behind a frame (~150 ms a call).
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "enable-write-console-messages-to-stdout", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "enable-back-forward-navigation-gestures", FALSE,
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND, nullptr);

    // is-controlled-by-automation is set only when the web driver started this view; it is given
    // here, when the view is constructed.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                         content_, "settings", settings, "is-controlled-by-automation",
                                         options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    // content_ keeps pointing at the manager after this; use_void_style relies on the view's
    // reference to keep it alive.
    g_object_unref(content_);  // the view holds it now
    // Ours until this object goes, so that a late event batch meets a live object, never freed memory.
    g_object_ref_sink(view_);
    // Runs when the widget is destroyed. It marks the view gone and drops queued events under the
    // mutex, so emit stops queueing and any deliver_pending still scheduled returns without
    // running script.
    g_signal_connect(view_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* page = static_cast<PageView*>(self);
                         std::lock_guard guard(page->pending_mutex_);
                         page->view_gone_ = true;
                         page->pending_.clear();
                     }),
                     this);
    // Until the page paints, the view shows the void colour the page last had, not white.
    const GdkRGBA void_colour = gdk_colour(options_.background);
    webkit_web_view_set_background_color(view_, &void_colour);
}

void PageView::keep_to_own_pages() {
    // on_decide_policy lets only own pages and about:blank load, and refuses every request for a
    // new window.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // No second window: links leave through open_url.
    g_signal_connect(
        view_, "create",
        G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }), nullptr);
}

void PageView::use_launcher_dialogs() {
    // The header notes that a view driven by the web driver keeps WebKit's own dialog, because the
    // driver's alert endpoints answer only that one.
    handle_script_dialogs(view_, window_.gtk(), app_.window.title);
    option_menus_ = std::make_unique<OptionMenus>(view_);
    // The recovery object reloads through load(). It captures this, which stays valid because
    // recovery_ is a member and is destroyed with this object.
    recovery_ = std::make_unique<PageRecovery>(view_, window_.gtk(), app_.window.title, env_, [this] { load(); });
}

// A new document has new callbacks: listeners of the old one are gone.
void PageView::forget_listeners_of_each_old_document() {
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         // At commit the new document has replaced the old one, so handler ids
                         // registered by the old page are cleared before any event could be
                         // delivered to them.
                         if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageView*>(self)->listeners_.clear();
                     }),
                     this);
}

// Ctrl with the wheel or with plus and minus never zooms the page.
void PageView::keep_zoom_fixed() {
    g_signal_connect(view_, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEventScroll* e, gpointer) -> gboolean {
                         // Returning TRUE stops the event, so WebKit never sees any Ctrl+wheel
                         // scroll, zoom or otherwise.
                         return (e->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
                     }),
                     nullptr);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer) -> gboolean {
                         if (!(e->state & GDK_CONTROL_MASK)) return FALSE;
                         // Equal is included because on many layouts it is the unshifted plus key;
                         // the keypad keys are listed separately because their keyvals differ.
                         switch (e->keyval) {
                             case GDK_KEY_plus:
                             case GDK_KEY_minus:
                             case GDK_KEY_equal:
                             case GDK_KEY_0:
                             case GDK_KEY_KP_Add:
                             case GDK_KEY_KP_Subtract:
                             case GDK_KEY_KP_0: return TRUE;
                             default: return FALSE;
                         }
                     }),
                     nullptr);
    g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer) {
                         // Catches zoom changes from any other path. Setting 1.0 fires this notify
                         // again, but the check is then false, so there is no loop.
                         if (webkit_web_view_get_zoom_level(v) != 1.0) webkit_web_view_set_zoom_level(v, 1.0);
                     }),
                     nullptr);
}

// A press on the page is where a drag of the window starts; closing the view (the web driver
// deleting its session) closes the window.
void PageView::follow_the_window() {
    g_signal_connect(view_, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer w) -> gboolean {
                         static_cast<MainWindow*>(w)->note_button_press(e);
                         // Returning FALSE lets the page still receive the press after the window
                         // has noted it.
                         return FALSE;
                     }),
                     &window_);
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) {
                         gtk_window_close(static_cast<MainWindow*>(w)->gtk());
                     }),
                     &window_);
}

PageView::~PageView() {
    {
        std::lock_guard guard(pending_mutex_);
        view_gone_ = true;
        // Removing the idle source means deliver_pending never runs with a freed this; the flag is
        // cleared under the same lock.
        if (delivery_scheduled_) g_source_remove(delivery_source_);
        delivery_scheduled_ = false;
    }
    // Dropped in this order: the reference taken by g_object_ref_sink first, then the context.
    if (view_) g_object_unref(view_);
    if (web_context_) g_object_unref(web_context_);
}

void PageView::use_void_style(Rgb colour) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(void_style_sheet(colour).c_str(),
                                                              WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, own_pages_.list(), nullptr);
    // All sheets are removed first, so only the newest colour rule stays in the manager.
    webkit_user_content_manager_remove_all_style_sheets(content_);
    webkit_user_content_manager_add_style_sheet(content_, sheet);
    webkit_user_style_sheet_unref(sheet);
}

bool PageView::from_main_frame(JSCValue* message) const {
    // The address check comes first: on any page that is not ours, the answer is false even when
    // the right key is sent.
    if (!is_own_page(app_, kWebKitOrigin, webkit_web_view_get_uri(view_)) || !jsc_value_is_object(message))
        return false;
    JSCValue* key = jsc_value_object_get_property(message, "key");
    bool same = false;
    // A missing or non-string key leaves same false, so the message is refused.
    if (key && jsc_value_is_string(key)) {
        char* text = jsc_value_to_string(key);
        same = text && frame_key_ == text;
        g_free(text);
    }
    if (key) g_object_unref(key);
    return same;
}

// The development server's address in a development build; otherwise the origin, a slash and the
// window's page.
void PageView::load() { webkit_web_view_load_uri(view_, page_address(app_, kWebKitOrigin).c_str()); }

gboolean PageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) {
    auto* view = static_cast<PageView*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // TRUE tells WebKit that a decision has been made; the request is simply dropped.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(req);
        // about:blank is allowed alongside own pages; any other address, including a link the user
        // follows, is ignored here.
        if (is_own_page(view->app_, kWebKitOrigin, uri) || (uri && std::string_view(uri) == "about:blank")) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    // Other decision types, such as responses, are left to WebKit's default handling.
    return FALSE;
}

gboolean PageView::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer self) {
    auto* view = static_cast<PageView*>(self);
    // The check runs on every message, not once per page, because any document can post to the
    // named handler.
    if (!view->from_main_frame(value)) {
        webkit_script_message_reply_return_error_message(
            reply, "calls are served only for the main frame of the launcher's own page");
        return TRUE;
    }
    // With indent 0 the JSON comes out compact. A null result becomes "null", which
    // serve_page_call rejects because it is not an object.
    char* json = jsc_value_to_json(value, 0);
    view->handle_call(json ? json : "null", reply, jsc_value_get_context(value));
    g_free(json);
    // Returning TRUE tells WebKit that this handler answers the reply; handle_call keeps its own
    // reference for later.
    return TRUE;
}

gboolean PageView::on_void_colour(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
    auto* view = static_cast<PageView*>(self);
    if (!view->from_main_frame(value)) {
        webkit_script_message_reply_return_error_message(reply, "цвет принимается только от собственной страницы");
        return TRUE;
    }
    JSCValue* reported = jsc_value_object_get_property(value, "colour");
    const bool is_text = reported && jsc_value_is_string(reported);
    // The string is read only when the property is a string; any other value, or a missing one, is
    // refused below.
    char* text = is_text ? jsc_value_to_string(reported) : nullptr;
    if (reported) g_object_unref(reported);
    if (!is_text) {
        webkit_script_message_reply_return_error_message(reply, "цвет страницы должен быть строкой");
        return TRUE;
    }
    // The empty-string fallback covers a failed conversion; parse_page_colour then decides, and
    // its error text goes back to the page.
    const auto colour = parse_page_colour(text ? text : "");
    g_free(text);
    if (!colour) {
        webkit_script_message_reply_return_error_message(reply, colour.error().c_str());
        return TRUE;
    }
    // The colour goes to three places: the view's own background before painting, the injected
    // style sheet, and the window, which keeps it.
    const GdkRGBA rgba = gdk_colour(colour.value());
    webkit_web_view_set_background_color(view->view_, &rgba);
    view->use_void_style(colour.value());
    view->window_.keep_page_background(colour.value());
    // A null value resolves the page's promise with nothing in it.
    JSCValue* done = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, done);
    g_object_unref(done);
    return TRUE;
}

namespace {

// Hands one answer to the page on the main thread, whichever thread produced it.
struct PendingAnswer {
    // Reference taken in handle_call; deliver_answer releases it.
    WebKitScriptMessageReply* reply;
    // The page's script context, which deliver_answer needs to build the answer value; also
    // released there.
    JSCContext* js;
    // True for resolve: the payload is then JSON text. False for reject: the payload is then the
    // error message.
    bool ok;
    std::string payload;
};

gboolean deliver_answer(gpointer data) {
    auto* a = static_cast<PendingAnswer*>(data);
    if (a->ok) {
        // The payload is parsed as JSON in the page's own context; text that is not JSON turns
        // into an error reply instead of a value.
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
    webkit_script_message_reply_unref(a->reply);
    g_object_unref(a->js);
    delete a;
    // Run once: the answer, the references and the struct are all done with.
    return G_SOURCE_REMOVE;
}

}  // namespace

void PageView::handle_call(const std::string& json, WebKitScriptMessageReply* reply, JSCContext* js) {
    // These references keep reply and context alive past this signal handler, because an
    // asynchronous command may answer later from another thread.
    webkit_script_message_reply_ref(reply);
    g_object_ref(js);
    ipc::Reply answer([reply, js](bool ok, std::string payload) {
        // Runs at once on the main thread; elsewhere it is queued to it.
        g_main_context_invoke(nullptr, deliver_answer, new PendingAnswer{reply, js, ok, std::move(payload)});
    });
    // serve_page_call answers exactly once through answer, so each PendingAnswer is created once
    // and deliver_answer releases the references once.
    serve_page_call(json, answer, app_, listeners_, window_, ctx_);
}

void PageView::emit(std::string_view event, std::string payload_json) {
    std::lock_guard guard(pending_mutex_);
    // Events emitted after destruction began are dropped rather than queued.
    if (view_gone_) return;  // the window is closing: nobody is left to hear it
    pending_.push_back({std::string(event), std::move(payload_json)});
    // Only the first event of a batch schedules an idle source; later events before it runs just
    // join pending_.
    if (!delivery_scheduled_) {
        delivery_scheduled_ = true;
        // The source id is kept so the destructor can remove a delivery that has not yet run.
        delivery_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, deliver_pending, this, nullptr);
    }
}

gboolean PageView::deliver_pending(gpointer self) {
    auto* view = static_cast<PageView*>(self);
    std::vector<PageEvent> batch;
    {
        std::lock_guard guard(view->pending_mutex_);
        // Swapping under the lock empties pending_ and clears the flag together, so an emit
        // arriving after this starts a new batch with its own idle source.
        batch.swap(view->pending_);
        view->delivery_scheduled_ = false;
        // Destroyed in the same turn of the loop that queued this batch.
        if (view->view_gone_) return G_SOURCE_REMOVE;
    }
    // Everything that arrived since the last turn of the loop reaches the page in one script.
    const std::string script = event_delivery_script(batch, view->listeners_);
    // Events that no listener is waiting for are left out, and an empty batch runs no script.
    if (!script.empty())
        webkit_web_view_evaluate_javascript(view->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    return G_SOURCE_REMOVE;
}

void PageView::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* view = static_cast<PageView*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    // The session reports the application's package name and a fixed version number to the driver.
    webkit_application_info_set_name(info, view->app_.identity.package_name.c_str());
    webkit_application_info_set_version(info, 1, 0, 7);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The driver gets this existing view instead of a new one, so a test session drives the
    // launcher's real page.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) -> WebKitWebView* {
                         return static_cast<PageView*>(v)->view_;
                     }),
                     view);
}

}  // namespace korvelin::shell
