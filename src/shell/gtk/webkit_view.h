#pragma once
// The page's web view on WebKitGTK: the application scheme (webkit_scheme.h), the bridge's
// transport, native events, and the navigation and zoom rules.

#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/config.h"
#include "commands/context.h"
#include "env.h"
#include "shell/event_listeners.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/webkit_option_menu.h"
#include "shell/gtk/webkit_page_recovery.h"
#include "shell/own_page.h"
#include "shell/page_scripts.h"
#include "shell/window_state.h"

namespace korvelin::shell {

/// The address patterns of our own pages, as WebKit's scripts and style sheets take them: the
/// application's scheme, and the development server of a development build.
class OwnPagePatterns {
public:
    explicit OwnPagePatterns(const app::AppContext& app);
    OwnPagePatterns(const OwnPagePatterns&) = delete;
    OwnPagePatterns& operator=(const OwnPagePatterns&) = delete;
    /// Null-terminated; lives as long as this object.
    const char* const* list() const { return list_.data(); }

private:
    std::vector<std::string> patterns_;
    std::vector<const char*> list_;
};

struct ViewOptions {
    bool automation = false;        // started by the web driver for a test session
    Rgb background = kDefaultVoid;  // shown until the page paints
};

class PageView final : public commands::EventSink {
public:
    PageView(const app::AppContext& app, MainWindow& window, commands::Context& ctx, const Env& env,
             ViewOptions options);
    ~PageView() override;

    GtkWidget* widget() const { return GTK_WIDGET(view_); }
    void load();

    // commands::EventSink: callable from any thread; delivered in order on the main thread.
    void emit(std::string_view event, std::string payload_json) override;

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_void_colour(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean deliver_pending(gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

    // The steps of making the view, in their order.
    void make_web_context();
    void allow_automation();
    void add_page_scripts();
    void add_script(const std::string& source);
    void make_view();
    void keep_to_own_pages();
    void use_launcher_dialogs();
    void forget_listeners_of_each_old_document();
    void keep_zoom_fixed();
    void follow_the_window();

    void handle_call(const std::string& json, WebKitScriptMessageReply* reply, JSCContext* js);
    /// Whether the message came from the bridge of the main frame of our own page.
    bool from_main_frame(JSCValue* message) const;
    void use_void_style(Rgb colour);

    const app::AppContext& app_;
    MainWindow& window_;
    commands::Context& ctx_;
    const Env& env_;
    ViewOptions options_;
    const OwnPagePatterns own_pages_;  // where the injected scripts and style sheet apply
    // Known only to the scripts injected into the top frame; messages without it are refused.
    const std::string frame_key_;
    EventListeners listeners_;
    WebKitWebContext* web_context_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;  // owned by the view once it exists
    std::unique_ptr<PageRecovery> recovery_;
    std::unique_ptr<OptionMenus> option_menus_;

    std::mutex pending_mutex_;
    std::vector<PageEvent> pending_;
    bool delivery_scheduled_ = false;
    guint delivery_source_ = 0;
    bool view_gone_ = false;  // the widget was destroyed: no script runs on it any more
};

}  // namespace korvelin::shell
