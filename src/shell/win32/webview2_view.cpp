#include "shell/win32/webview2_view.h"

#include <bcrypt.h>

#include <cstdio>
#include <deque>

#include <nlohmann/json.hpp>

#include "platform/web_view_folders.h"
#include "platform/win32/wide_text.h"
#include "shell/css_colour.h"
#include "shell/own_page.h"
#include "shell/page_calls.h"
#include "shell/win32/page_view.h"
#include "shell/win32/webview2_scheme.h"
#include "shell/win32/win32_start.h"

namespace korvelin::shell {

namespace {

// The view's own window on the UI thread: what other threads and the engine's handlers leave
// for later is done when it receives these.
constexpr UINT kDeliverOutgoing = WM_APP + 1;
constexpr UINT kServeIncoming = WM_APP + 2;
constexpr UINT kRunLater = WM_APP + 3;
constexpr const wchar_t* kPostsClass = L"KorvelinPageViewPosts";

// The page's scripts reach the shell through the engine's channel, which sends text and
// brings answers and event batches back as message events.
Transport webview2_transport() { return {Transport::Kind::message, "window.chrome.webview"}; }

// Known only to the scripts injected into our own top document: a random one for each view.
std::string new_frame_key() {
    unsigned char bytes[16] = {};
    BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    std::string key;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        key += hex;
    }
    return key;
}

COREWEBVIEW2_COLOR engine_colour(Rgb c) { return COREWEBVIEW2_COLOR{255, c.r, c.g, c.b}; }

// The engine has no user style sheets: a script puts void_style_sheet into our own top
// documents as soon as their root element exists.
std::string void_style_script(const std::vector<std::string>& own_pages, Rgb colour) {
    return "(() => {\n"
           "  const ownPages = " +
           nlohmann::json(own_pages).dump() +
           ";\n"
           "  const here = String(document.location.href);\n"
           "  if (window.top !== window || !ownPages.some((prefix) => here.startsWith(prefix))) return;\n"
           "  const css = " +
           nlohmann::json(void_style_sheet(colour)).dump() +
           ";\n"
           "  const add = () => {\n"
           "    const sheet = document.createElement(\"style\");\n"
           "    sheet.textContent = css;\n"
           "    document.documentElement.appendChild(sheet);\n"
           "  };\n"
           "  if (document.documentElement) add();\n"
           "  else new MutationObserver((_, seen) => {\n"
           "    if (!document.documentElement) return;\n"
           "    seen.disconnect();\n"
           "    add();\n"
           "  }).observe(document, { childList: true });\n"
           "})();";
}

}  // namespace

// What leaves for the page, in the order it was produced: answers to calls and native events.
// Shared with the answers' sinks, which may outlive the view (a worker answering late).
struct PageView::Outbox {
    struct Item {
        bool is_event;
        std::uint64_t document;  // of an answer
        std::uint64_t id;
        bool ok;
        std::string payload;  // an answer's JSON value or error text; an event's payload
        std::string event;
    };
    std::mutex mutex;
    HWND posts = nullptr;  // none once the view is gone
    std::deque<Item> items;
    bool scheduled = false;

    void push(Item item) {
        std::lock_guard guard(mutex);
        if (!posts) return;
        items.push_back(std::move(item));
        if (!scheduled && PostMessageW(posts, kDeliverOutgoing, 0, 0)) scheduled = true;
    }
};

PageView::PageView(const app::AppContext& app, HWND parent, Window& window, commands::Context& ctx, const Env& env,
                   ViewOptions options)
    : app_(app),
      parent_(parent),
      window_(window),
      ctx_(ctx),
      env_(env),
      options_(std::move(options)),
      frame_key_(new_frame_key()),
      void_(options_.background),
      outbox_(std::make_shared<Outbox>()) {
    recovery_ = std::make_unique<PageRecovery>(
        parent_, platform::win32::to_wide(app_.window.title), env_, [this](std::function<void()> work) { later(work); },
        [this] { load(); }, [this] { recreate(); });
}

PageView::~PageView() {
    {
        std::lock_guard guard(outbox_->mutex);
        outbox_->posts = nullptr;
        outbox_->items.clear();
    }
    ++generation_;
    if (controller_) controller_->Close();
    view_.reset();
    controller_.reset();
    environment_.reset();
    if (posts_) DestroyWindow(posts_);
}

Status PageView::start(const WebView2Runtime& runtime) {
    create_ = runtime.create_environment;
    if (auto made = make_posts_window(); !made) return made;
    const HRESULT hr = make_environment();
    if (FAILED(hr)) return korvelin::fail("не удалось создать окружение WebView2 (" + hresult_text(hr) + ")");
    return ok_status();
}

Status PageView::make_posts_window() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = posts_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kPostsClass;
    RegisterClassExW(&wc);  // already there for a second view: the same class serves
    posts_ = CreateWindowExW(0, kPostsClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    if (!posts_)
        return korvelin::fail("не удалось создать служебное окно вида страницы (ошибка " +
                              std::to_string(GetLastError()) + ")");
    std::lock_guard guard(outbox_->mutex);
    outbox_->posts = posts_;
    return ok_status();
}

LRESULT CALLBACK PageView::posts_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* view = reinterpret_cast<PageView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!view) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case kDeliverOutgoing: view->deliver_outgoing(); return 0;
        case kServeIncoming: view->serve_incoming(); return 0;
        case kRunLater: {
            std::vector<std::function<void()>> work;
            work.swap(view->later_);
            for (auto& w : work) w();
            return 0;
        }
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

void PageView::later(std::function<void()> work) {
    later_.push_back(std::move(work));
    if (later_.size() == 1) PostMessageW(posts_, kRunLater, 0, 0);
}

void PageView::give_up(const std::string& why) {
    ++generation_;  // whatever was still on its way is dropped
    // Told after the engine's handler returns: what it does (a message box) is modal.
    if (options_.on_failure) later([this, why] { options_.on_failure(why); });
}

HRESULT PageView::make_environment() {
    const auto folders = platform::web_view_folders(env_, app_.identity.identifier);
    const std::wstring data = folders.data.wstring();
    const std::uint64_t generation = generation_;
    auto done = EnvironmentCreated::make([this, generation](HRESULT hr, ICoreWebView2Environment* environment) {
        if (generation != generation_) return S_OK;
        if (FAILED(hr) || !environment) {
            give_up("не удалось создать окружение WebView2 (" + hresult_text(FAILED(hr) ? hr : E_POINTER) + ")");
            return S_OK;
        }
        environment_ = Com<ICoreWebView2Environment>::share(environment);
        const HRESULT made = make_controller(environment);
        if (FAILED(made)) give_up("не удалось создать вид страницы WebView2 (" + hresult_text(made) + ")");
        return S_OK;
    });
    return create_(nullptr, data.c_str(), nullptr, done.get());
}

HRESULT PageView::make_controller(ICoreWebView2Environment* environment) {
    const std::uint64_t generation = generation_;
    auto done = ControllerCreated::make([this, generation](HRESULT hr, ICoreWebView2Controller* controller) {
        if (generation != generation_) return S_OK;
        const HRESULT set_up = FAILED(hr) ? hr : controller ? on_controller(controller) : E_POINTER;
        if (FAILED(set_up)) give_up("не удалось создать вид страницы WebView2 (" + hresult_text(set_up) + ")");
        return S_OK;
    });
    return environment->CreateCoreWebView2Controller(parent_, done.get());
}

HRESULT PageView::on_controller(ICoreWebView2Controller* controller) {
    controller_ = Com<ICoreWebView2Controller>::share(controller);
    HRESULT hr = controller_->get_CoreWebView2(view_.put());
    if (FAILED(hr) || !view_) return FAILED(hr) ? hr : E_POINTER;
    // Until the page paints, the view shows the void colour the page last had, not white.
    if (auto with_colour = controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2))
        with_colour->put_DefaultBackgroundColor(engine_colour(options_.background));
    controller_->put_Bounds(bounds_);
    controller_->put_IsVisible(visible_ ? TRUE : FALSE);
    for (auto step : {&PageView::set_up_settings, &PageView::keep_to_own_pages, &PageView::take_page_messages,
                      &PageView::follow_each_document, &PageView::recover_from_failures}) {
        hr = (this->*step)();
        if (FAILED(hr)) return hr;
    }
    hr = serve_app_origin(view_.get(), environment_.get(), app_);
    if (FAILED(hr)) return hr;
    return add_page_scripts();  // the page loads once both are in
}

// Nothing of a browser that the GTK view does not offer: no developer tools, no default
// context menu, no status bar, no zoom by keys, wheel or pinch, no browser keys.
HRESULT PageView::set_up_settings() {
    Com<ICoreWebView2Settings> settings;
    HRESULT hr = view_->get_Settings(settings.put());
    if (FAILED(hr) || !settings) return FAILED(hr) ? hr : E_POINTER;
    for (HRESULT step : {settings->put_AreDevToolsEnabled(FALSE), settings->put_AreDefaultContextMenusEnabled(FALSE),
                         settings->put_IsStatusBarEnabled(FALSE), settings->put_IsZoomControlEnabled(FALSE),
                         settings->put_IsWebMessageEnabled(TRUE), settings->put_AreHostObjectsAllowed(FALSE)})
        if (FAILED(step)) return step;
    // Later settings of the runtime; one too old for them keeps its defaults.
    if (auto keys = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
        keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    if (auto pinch = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5))
        pinch->put_IsPinchZoomEnabled(FALSE);
    return S_OK;
}

// Navigation stays on our own pages, in the top document and in frames; no second window
// ever opens (links leave through open_url).
HRESULT PageView::keep_to_own_pages() {
    auto decide = NavigationStarting::make([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        const std::string address = SUCCEEDED(args->get_Uri(&uri)) ? platform::win32::from_wide(take_text(uri)) : "";
        if (!is_own_page(app_, kWebView2Origin, address.c_str()) && address != "about:blank") args->put_Cancel(TRUE);
        return S_OK;
    });
    EventRegistrationToken token;
    HRESULT hr = view_->add_NavigationStarting(decide.get(), &token);
    if (FAILED(hr)) return hr;
    hr = view_->add_FrameNavigationStarting(decide.get(), &token);
    if (FAILED(hr)) return hr;
    auto no_window = NewWindowRequested::make([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);  // handled, with no window given: none opens
        return S_OK;
    });
    return view_->add_NewWindowRequested(no_window.get(), &token);
}

// Only the top document's messages reach this event; each is taken only from our own origin
// and as text, copied, and served once the handler has returned.
HRESULT PageView::take_page_messages() {
    auto received = WebMessageReceived::make([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR source = nullptr;
        if (FAILED(args->get_Source(&source))) return S_OK;
        const std::string from = platform::win32::from_wide(take_text(source));
        if (!is_own_page(app_, kWebView2Origin, from.c_str())) return S_OK;
        LPWSTR text = nullptr;
        if (FAILED(args->TryGetWebMessageAsString(&text)) || !text) return S_OK;
        incoming_.push_back({platform::win32::from_wide(take_text(text)), document_});
        if (!serving_scheduled_ && PostMessageW(posts_, kServeIncoming, 0, 0)) serving_scheduled_ = true;
        return S_OK;
    });
    EventRegistrationToken token;
    return view_->add_WebMessageReceived(received.get(), &token);
}

// A new document has new callbacks and new call ids: listeners, answers and messages of the
// old one are gone.
HRESULT PageView::follow_each_document() {
    auto loading = ContentLoading::make([this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        ++document_;
        listeners_.clear();
        return S_OK;
    });
    EventRegistrationToken token;
    return view_->add_ContentLoading(loading.get(), &token);
}

HRESULT PageView::recover_from_failures() {
    auto failed = ProcessFailed::make([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        if (SUCCEEDED(args->get_ProcessFailedKind(&kind))) recovery_->on_failed(kind);
        return S_OK;
    });
    EventRegistrationToken token;
    return view_->add_ProcessFailed(failed.get(), &token);
}

HRESULT PageView::add_page_scripts() {
    const auto own = own_page_prefixes(app_, kWebView2Origin);
    const std::string scripts[] = {bridge_script(webview2_transport(), frame_key_, own, env_),
                                   void_colour_script(webview2_transport(), frame_key_, own),
                                   void_style_script(own, void_)};
    const std::uint64_t generation = generation_;
    const std::uint64_t style = ++void_style_made_;
    scripts_pending_ = 3;
    for (const auto& script : scripts) {
        const bool is_style = &script == &scripts[2];
        auto added = ScriptAdded::make([this, generation, is_style, style](HRESULT hr, LPCWSTR id) {
            if (generation != generation_) return S_OK;
            if (FAILED(hr)) {
                give_up("не удалось добавить сценарии страницы (" + hresult_text(hr) + ")");
                return S_OK;
            }
            if (is_style) keep_void_style(style, id);
            if (--scripts_pending_ == 0) load();
            return S_OK;
        });
        const HRESULT hr = view_->AddScriptToExecuteOnDocumentCreated(platform::win32::to_wide(script).c_str(),
                                                                      added.get());
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

void PageView::load() {
    if (!view_) return;
    view_->Navigate(platform::win32::to_wide(page_address(app_, kWebView2Origin)).c_str());
}

// The browser process is gone and the view with it: the environment and the view are made
// anew in the same window, with the same key and the same user data folder.
void PageView::recreate() {
    ++generation_;
    if (controller_) controller_->Close();
    view_.reset();
    controller_.reset();
    environment_.reset();
    incoming_.clear();
    void_style_id_.clear();
    ++document_;
    listeners_.clear();
    const HRESULT hr = make_environment();
    if (FAILED(hr)) give_up("не удалось заново создать окружение WebView2 (" + hresult_text(hr) + ")");
}

void PageView::place(const RECT& client) {
    bounds_ = client;
    if (controller_) controller_->put_Bounds(client);
}

void PageView::moved() {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void PageView::show_content(bool visible) {
    visible_ = visible;
    if (controller_) controller_->put_IsVisible(visible ? TRUE : FALSE);
}

void PageView::take_focus() {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void PageView::serve_incoming() {
    serving_scheduled_ = false;
    // A command may run a loop of its own (a drag of the window): what arrives meanwhile waits
    // for the serving below, so that calls are served in the order they came.
    if (serving_) return;
    serving_ = true;
    while (!incoming_.empty()) {
        const Incoming next = std::move(incoming_.front());
        incoming_.pop_front();
        serve(next);
    }
    serving_ = false;
}

void PageView::serve(const Incoming& message) {
    if (message.document != document_ || !view_) return;  // its document is gone
    const auto parsed = nlohmann::json::parse(message.text, nullptr, false);
    if (!parsed.is_object()) return;
    const auto key = parsed.find("key");
    if (key == parsed.end() || !key->is_string() || key->get_ref<const std::string&>() != frame_key_) return;

    if (const auto colour = parsed.find("colour"); colour != parsed.end() && !parsed.contains("cmd")) {
        if (!colour->is_string()) return;
        if (const auto rgb = parse_page_colour(colour->get<std::string>())) use_page_background(rgb.value());
        return;
    }
    const auto id = parsed.find("id");
    if (id == parsed.end() || !id->is_number_unsigned()) return;  // a call needs its id for its answer
    const std::uint64_t call_id = id->get<std::uint64_t>();
    const std::uint64_t document = message.document;
    ipc::Reply answer([outbox = outbox_, document, call_id](bool ok, std::string payload) {
        // From whichever thread answers, to the window's thread, behind what came before.
        outbox->push({false, document, call_id, ok, std::move(payload), {}});
    });
    serve_page_call(message.text, answer, app_, listeners_, window_, ctx_);
}

void PageView::emit(std::string_view event, std::string payload_json) {
    outbox_->push({true, 0, 0, true, std::move(payload_json), std::string(event)});
}

void PageView::deliver_outgoing() {
    std::deque<Outbox::Item> items;
    {
        std::lock_guard guard(outbox_->mutex);
        items.swap(outbox_->items);
        outbox_->scheduled = false;
    }
    // Events that came one after another leave as one batch; an answer between them keeps its place.
    std::vector<PageEvent> batch;
    const auto send_batch = [&] {
        if (batch.empty()) return;
        const std::string json = event_batch_message_json(batch, listeners_);
        if (!json.empty()) post_to_page(json);
        batch.clear();
    };
    for (auto& item : items) {
        if (item.is_event) {
            batch.push_back({std::move(item.event), std::move(item.payload)});
            continue;
        }
        send_batch();
        if (item.document == document_) post_to_page(message_answer_json(item.id, item.ok, item.payload));
    }
    send_batch();
}

void PageView::post_to_page(const std::string& json) {
    if (view_) view_->PostWebMessageAsJson(platform::win32::to_wide(json).c_str());
}

// Until the page sets its theme on the root element, its void is the one it last had, so that
// its own first frames do not flash the default theme's void: a style sheet put into each new
// document of ours, replaced whenever the page reports another void.
void PageView::use_void_style(Rgb colour) {
    void_ = colour;
    if (!view_) return;
    const auto own = own_page_prefixes(app_, kWebView2Origin);
    const std::uint64_t generation = generation_, style = ++void_style_made_;
    auto added = ScriptAdded::make([this, generation, style](HRESULT hr, LPCWSTR id) {
        if (generation == generation_ && SUCCEEDED(hr)) keep_void_style(style, id);
        return S_OK;
    });
    view_->AddScriptToExecuteOnDocumentCreated(platform::win32::to_wide(void_style_script(own, colour)).c_str(),
                                               added.get());
}

// Only the latest style sheet stays; one that an addition still under way made is removed.
void PageView::keep_void_style(std::uint64_t style, LPCWSTR id) {
    if (!id || !view_) return;
    if (style != void_style_made_) {
        view_->RemoveScriptToExecuteOnDocumentCreated(id);
        return;
    }
    if (!void_style_id_.empty()) view_->RemoveScriptToExecuteOnDocumentCreated(void_style_id_.c_str());
    void_style_id_ = id;
}

void PageView::use_page_background(Rgb colour) {
    use_void_style(colour);
    if (controller_)
        if (auto with_colour = controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2))
            with_colour->put_DefaultBackgroundColor(engine_colour(colour));
    window_.keep_page_background(colour);
}

Result<std::unique_ptr<PageView>> create_page_view(const app::AppContext& app, Win32Window& window,
                                                   const WebView2Runtime& runtime, commands::Context& context,
                                                   const Env& env, Rgb background) {
    ViewOptions options{background, [&env](const std::string& why) { end_failed_start(env, why); }};
    auto view = std::make_unique<PageView>(app, window.handle(), window, context, env, std::move(options));
    if (auto started = view->start(runtime); !started) return korvelin::fail(started.error());
    context.events = view.get();
    return view;
}

}  // namespace korvelin::shell
