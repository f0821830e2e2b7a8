#pragma once
// The page's web view on WebView2: the environment and one controller filling the window's
// client area, the page served at our own origin (webview2_scheme.h), the bridge's transport,
// native events, the navigation rules, and the recovery when a process under it fails.
//
// The engine calls its handlers on the window's thread and allows no nested message loop or
// modal work inside them: a message from the page is copied there and served after the handler
// returns, and every answer and event, from whichever thread, reaches the page in order through
// a window of the view's own on that thread.

#include <windows.h>
#include <WebView2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/config.h"
#include "commands/context.h"
#include "env.h"
#include "result.h"
#include "shell/event_listeners.h"
#include "shell/page_scripts.h"
#include "shell/win32/webview2_com.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/webview2_page_recovery.h"
#include "shell/win32/win32_window.h"
#include "shell/window.h"
#include "shell/window_state.h"

namespace korvelin::shell {

struct ViewOptions {
    Rgb background = kDefaultVoid;  // shown until the page paints
    /// Called on the window's thread when the environment or the view cannot be made, at the
    /// start or after a lost browser process; the start then ends as a failed one.
    std::function<void(const std::string& why)> on_failure;
};

class PageView final : public WindowContent, public commands::EventSink {
public:
    PageView(const app::AppContext& app, HWND parent, Window& window, commands::Context& ctx, const Env& env,
             ViewOptions options);
    ~PageView() override;
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    /// Starts making the environment and the view; the page loads once they exist. An error
    /// here, or later through on_failure, means the view cannot exist.
    Status start(const WebView2Runtime& runtime);

    // WindowContent: the client area in physical pixels; hidden or minimized, the view rests.
    void place(const RECT& client) override;
    void moved() override;
    void show_content(bool visible) override;
    void take_focus() override;

    // commands::EventSink: callable from any thread; delivered in order on the window's thread.
    void emit(std::string_view event, std::string payload_json) override;

private:
    struct Outbox;
    struct Incoming {
        std::string text;
        std::uint64_t document;
    };

    static LRESULT CALLBACK posts_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    // The steps of making the view, in their order.
    Status make_posts_window();
    HRESULT make_environment();
    HRESULT make_controller(ICoreWebView2Environment* environment);
    HRESULT on_controller(ICoreWebView2Controller* controller);
    HRESULT set_up_settings();
    HRESULT keep_to_own_pages();
    HRESULT take_page_messages();
    HRESULT follow_each_document();
    HRESULT recover_from_failures();
    HRESULT add_page_scripts();
    void load();

    void give_up(const std::string& why);
    void recreate();
    void later(std::function<void()> work);
    void serve_incoming();
    void serve(const Incoming& message);
    void deliver_outgoing();
    void use_page_background(Rgb colour);
    void use_void_style(Rgb colour);
    void keep_void_style(std::uint64_t style, LPCWSTR id);
    void post_to_page(const std::string& json);

    const app::AppContext& app_;
    HWND parent_;
    Window& window_;
    commands::Context& ctx_;
    const Env& env_;
    ViewOptions options_;
    // Known only to the scripts injected into our own top document; messages without it are refused.
    const std::string frame_key_;
    Rgb void_;                           // the page's void as it last reported it
    std::uint64_t void_style_made_ = 0;  // each style sheet script asked for
    std::wstring void_style_id_;         // the one in force
    CreateEnvironmentWithOptions create_ = nullptr;
    EventListeners listeners_;
    HWND posts_ = nullptr;
    std::shared_ptr<Outbox> outbox_;
    std::vector<std::function<void()>> later_;
    std::deque<Incoming> incoming_;
    bool serving_scheduled_ = false;
    bool serving_ = false;
    // Counts the documents: answers and messages of an older one are dropped.
    std::uint64_t document_ = 0;
    // Each making of the view; a completion of an earlier one is ignored.
    std::uint64_t generation_ = 0;

    Com<ICoreWebView2Environment> environment_;
    Com<ICoreWebView2Controller> controller_;
    Com<ICoreWebView2> view_;
    RECT bounds_{};
    bool visible_ = true;
    int scripts_pending_ = 0;
    std::unique_ptr<PageRecovery> recovery_;
};

}  // namespace korvelin::shell
