// The stand-in runtime (stand_in.h). Each object derives from a stub of an SDK interface class
// (webview2_stubs.h, made from the SDK's header at build time) and overrides only the methods
// the launcher calls; every other method answers E_NOTIMPL. Completions run later on the
// calling thread, as the engine's do; events are raised at once when the test asks for them.

#include "stand_in/stand_in.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "webview2_stubs.h"

namespace {

// Converts in two passes: the first call, with no output buffer, returns the byte count, and the
// second fills a string of that size. Passing the length explicitly keeps the terminator out. An
// empty input returns early, because a zero-length conversion fails.
std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Copies the text and its terminator into COM task memory, which the receiver frees with
// CoTaskMemFree as COM out-strings require. For example, L"ab" allocates 3 wide characters (6
// bytes). If allocation fails it returns null, and each getter turns that into E_OUTOFMEMORY.
LPWSTR handed_out(const std::wstring& text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

// Reference counting and QueryInterface for one stub, answering for the IIDs given.
template <class Stub>
class Object : public Stub {
public:
    // The count starts at one, so whoever news an object owns that first reference and must
    // Release it.
    explicit Object(std::vector<const IID*> iids) : iids_(std::move(iids)) {}
    virtual ~Object() = default;
    // IUnknown and every listed IID get the same stub pointer, each with its own reference. An
    // unknown IID leaves *out null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        bool known = IsEqualIID(riid, IID_IUnknown);
        for (const IID* iid : iids_) known = known || IsEqualIID(riid, *iid);
        if (!known) return E_NOINTERFACE;
        *out = static_cast<Stub*>(this);
        this->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Returns the count saved before the delete, since the object may be gone.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
    std::vector<const IID*> iids_;
};

// A minimal owning pointer. Construction from a raw pointer adds a reference, so the caller keeps
// its own. For example, Ref<View> self(this) raises the view's count by one until the Ref dies.
// There is no move, so every copy adds a reference too.
template <class T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* q) : p(q) {
        if (p) p->AddRef();
    }
    Ref(const Ref& o) : Ref(o.p) {}
    // The new pointer is AddRef'd before the old one is released, so assigning a Ref to itself
    // cannot free the object.
    Ref& operator=(const Ref& o) {
        if (o.p) o.p->AddRef();
        if (p) p->Release();
        p = o.p;
        return *this;
    }
    ~Ref() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

// Completions of the engine run later, from the window's message loop.
class Later {
public:
    // On the first call this creates a message-only window on the calling thread, so later work
    // runs only when that thread pumps messages. Each call queues one item and posts one WM_APP
    // message, and each message runs one item, so work runs in the order it was queued.
    void run(std::function<void()> work) {
        if (!window_) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"KorvelinStandInLater";
            RegisterClassW(&wc);
            window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                      nullptr);
            // proc finds the queue through this pointer. Messages that arrive before it is set see
            // null and go to DefWindowProcW.
            SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
        work_.push_back(std::move(work));
        PostMessageW(window_, WM_APP, 0, 0);
    }

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<Later*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message != WM_APP || !self) return DefWindowProcW(window, message, wparam, lparam);
        if (self->work_.empty()) return 0;
        // The item is moved out and popped before it runs, so work that queues more work through
        // run does not disturb the item in progress.
        auto work = std::move(self->work_.front());
        self->work_.pop_front();
        work();
        return 0;
    }
    HWND window_ = nullptr;
    std::deque<std::function<void()>> work_;
};

// One queue for the whole DLL; its window belongs to whichever thread first calls run.
Later later;

class Settings final : public Object<ICoreWebView2Settings5Stub> {
public:
    Settings()
        : Object({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                  &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5}) {}
    // Holds only the settings the launcher put. get answers TRUE for any name never set; for
    // example, get("IsZoomControlEnabled") is TRUE before a put.
    std::map<std::string, BOOL> values;
    BOOL get(const std::string& name) {
        auto it = values.find(name);
        return it == values.end() ? TRUE : it->second;
    }
// Each put stores its value under the property name without "put_"; for example,
// put_AreDevToolsEnabled(FALSE) sets values["AreDevToolsEnabled"] to FALSE.
#define KORVELIN_SETTING(name)                              \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL v) override { \
        values[#name] = v;                                  \
        return S_OK;                                        \
    }
    KORVELIN_SETTING(IsWebMessageEnabled)
    KORVELIN_SETTING(IsStatusBarEnabled)
    KORVELIN_SETTING(AreDevToolsEnabled)
    KORVELIN_SETTING(AreDefaultContextMenusEnabled)
    KORVELIN_SETTING(AreHostObjectsAllowed)
    KORVELIN_SETTING(IsZoomControlEnabled)
    KORVELIN_SETTING(AreBrowserAcceleratorKeysEnabled)
    KORVELIN_SETTING(IsPinchZoomEnabled)
#undef KORVELIN_SETTING
};

class Request final : public Object<ICoreWebView2WebResourceRequestStub> {
public:
    explicit Request(std::wstring uri) : Object({&IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return (*uri = handed_out(uri_)) ? S_OK : E_OUTOFMEMORY; }

private:
    std::wstring uri_;
};

class Response final : public Object<ICoreWebView2WebResourceResponseStub> {
public:
    Response() : Object({&IID_ICoreWebView2WebResourceResponse}) {}
    // Filled in by Environment::CreateWebResourceResponse and copied out by Controls::request once
    // the handlers have run.
    StandInResponse made;
};

class ResourceRequestedArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgsStub> {
public:
    // The request starts with the one reference these args own, and the destructor gives it back.
    explicit ResourceRequestedArgs(std::wstring uri)
        : Object({&IID_ICoreWebView2WebResourceRequestedEventArgs}), request_(new Request(std::move(uri))) {}
    ~ResourceRequestedArgs() override {
        request_->Release();
        if (response_) response_->Release();
    }
    // The caller receives its own reference, so it must Release it.
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        request_->AddRef();
        *request = request_;
        return S_OK;
    }
    // The new response gets a reference before the old one loses its own. A null response clears
    // the answer.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        if (response) response->AddRef();
        if (response_) response_->Release();
        response_ = response;
        return S_OK;
    }
    // Borrowed: no reference is added, so the pointer is valid only while the args live.
    ICoreWebView2WebResourceResponse* response() const { return response_; }

private:
    Request* request_;
    ICoreWebView2WebResourceResponse* response_ = nullptr;
};

class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgsStub> {
public:
    explicit NavigationArgs(std::wstring uri)
        : Object({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return (*uri = handed_out(uri_)) ? S_OK : E_OUTOFMEMORY; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    // Read by View::load after every handler has run, so the last put_Cancel wins.
    BOOL cancel_ = FALSE;

private:
    std::wstring uri_;
};

class ContentLoadingArgs final : public Object<ICoreWebView2ContentLoadingEventArgsStub> {
public:
    ContentLoadingArgs() : Object({&IID_ICoreWebView2ContentLoadingEventArgs}) {}
};

class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgsStub> {
public:
    NewWindowArgs() : Object({&IID_ICoreWebView2NewWindowRequestedEventArgs}) {}
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    // Read by open_window after the handlers have run; it stays FALSE if no handler sets it.
    BOOL handled_ = FALSE;
};

class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgsStub> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
        : Object({&IID_ICoreWebView2ProcessFailedEventArgs}), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        *kind = kind_;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgsStub> {
public:
    MessageArgs(std::wstring source, std::wstring text, bool as_string)
        : Object({&IID_ICoreWebView2WebMessageReceivedEventArgs}),
          source_(std::move(source)),
          text_(std::move(text)),
          as_string_(as_string) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return (*source = handed_out(source_)) ? S_OK : E_OUTOFMEMORY;
    }
    // The output is nulled first, so the caller never sees a stale pointer on failure.
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        *text = nullptr;
        if (!as_string_) return E_INVALIDARG;  // as the engine answers for a message that is not a string
        return (*text = handed_out(text_)) ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::wstring source_, text_;
    bool as_string_;
};

// The handlers the launcher registered for one event.
template <class H>
struct Handlers {
    // Each Ref keeps its handler alive until it is removed or the view is destroyed.
    std::map<INT64, Ref<H>> by_token;
    // Tokens start at 1 and are never reused. For example, adding after token 1 has been removed
    // still yields 2.
    INT64 next = 1;
    HRESULT add(H* handler, EventRegistrationToken* token) {
        if (!handler || !token) return E_POINTER;
        token->value = next++;
        by_token[token->value] = Ref<H>(handler);
        return S_OK;
    }
    // Removing a token that is not registered changes nothing and still succeeds.
    HRESULT remove(EventRegistrationToken token) {
        by_token.erase(token.value);
        return S_OK;
    }
    template <class S, class A>
    void raise(S* sender, A* args) {
        auto copy = by_token;  // a handler may remove itself
        // The copied Refs keep each handler alive through its own Invoke even if it is removed
        // meanwhile. A handler added during a raise is first called at the next raise. Invoke
        // results are ignored.
        for (auto& [_, h] : copy) h->Invoke(sender, args);
    }
};

class View;

// What the test reads and drives: the engine's state across the objects.
struct Engine {
    // Read and reset to S_OK by the next environment creation, so each arms only one environment.
    HRESULT fail_now = S_OK, fail_later = S_OK;
    // Incremented only inside completions that succeed, so a failed environment is not counted.
    int environments = 0, controllers = 0;
    std::wstring user_data;
    // Not an owning reference. It is cleared by Controller::Close and by the view's destructor,
    // and each new View takes it over.
    View* view = nullptr;  // the live one
    // Owns one reference, which is released when the next View replaces the settings.
    Settings* settings = nullptr;
    std::vector<std::wstring> navigations, filters;
    std::vector<std::pair<std::wstring, std::wstring>> scripts;  // id, text
    // Never reset, so script ids stay unique across views.
    int last_script = 0;
    // Never cleared, not even by a new view or environment.
    std::vector<std::string> posted;
    // Changes only when a top-level navigation is allowed; frame navigations leave it alone.
    std::wstring document;
    int reloads = 0;
    RECT bounds{};
    bool visible = true;
    // Opaque white, since all four channels are 255.
    COREWEBVIEW2_COLOR background{255, 255, 255, 255};
};
// Shared by all objects and Controls; there is one engine per loaded DLL.
Engine engine;

class View final : public Object<ICoreWebView2Stub> {
public:
    // A new view resets what belongs to one view (navigations, filters, scripts, document,
    // settings) and becomes the live view. Posted messages and the reload count carry on.
    explicit View(ICoreWebView2Environment* environment) : Object({&IID_ICoreWebView2}), environment_(environment) {
        if (engine.settings) engine.settings->Release();
        engine.settings = new Settings();
        engine.view = this;
        engine.navigations.clear();
        engine.filters.clear();
        engine.scripts.clear();
        engine.document.clear();
    }
    // Clears the live view only if it is still this one, since a newer view may already have taken
    // its place.
    ~View() override {
        if (engine.view == this) engine.view = nullptr;
    }

    // Hands out the current settings with a new reference for the caller.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        engine.settings->AddRef();
        *settings = engine.settings;
        return S_OK;
    }
    // The address is recorded at once but loaded only when the queue runs. The Ref keeps the view
    // alive until then, and whether the load was allowed is dropped.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        engine.navigations.push_back(uri);
        std::wstring address(uri);
        Ref<View> self(this);
        later.run([self, address] { self->load(address, false); });
        return S_OK;
    }
    // Loads whatever engine.document holds when the queued work runs, not what it held at the
    // call.
    HRESULT STDMETHODCALLTYPE Reload() override {
        ++engine.reloads;
        Ref<View> self(this);
        later.run([self] { self->load(engine.document, false); });
        return S_OK;
    }
    // Ids count up from "script-1". The completion runs later with the id, and a null handler just
    // skips the callback.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        const std::wstring id = L"script-" + std::to_wstring(++engine.last_script);
        engine.scripts.push_back({id, script});
        Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done(handler);
        later.run([done, id] {
            if (done.p) done->Invoke(S_OK, id.c_str());
        });
        return S_OK;
    }
    // Removes every entry with this id; an unknown id is a no-op.
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
        std::erase_if(engine.scripts, [&](const auto& s) { return s.first == id; });
        return S_OK;
    }
    // Stored as UTF-8 in call order for posted_to_page.
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        engine.posted.push_back(utf8(json));
        return S_OK;
    }
    // The context is ignored, and duplicate filters are kept.
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        engine.filters.push_back(uri);
        return S_OK;
    }

// Each event gets its add_ and remove_ overrides and a Handlers member named after it, such as
// NavigationStarting_.
#define KORVELIN_EVENT(name, handler)                                                                                \
    HRESULT STDMETHODCALLTYPE add_##name(handler* h, EventRegistrationToken* token) override {                       \
        return name##_.add(h, token);                                                                                \
    }                                                                                                                \
    HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override { return name##_.remove(token); } \
    Handlers<handler> name##_;
    // NavigationStarting and FrameNavigationStarting share a handler type but keep separate
    // handler lists.
    KORVELIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    KORVELIN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    KORVELIN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
    KORVELIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
    KORVELIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
    KORVELIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
    KORVELIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
#undef KORVELIN_EVENT

    // The top document (or a frame) navigates to `address`: whether it was let through.
    bool load(const std::wstring& address, bool frame) {
        // This also stops queued Navigate and Reload work that runs after Close.
        if (closed) return false;  // a closed view raises nothing more
        // The args start with one reference held here; a handler may AddRef them to keep them.
        auto* args = new NavigationArgs(address);
        (frame ? FrameNavigationStarting_ : NavigationStarting_).raise(this, args);
        const bool allowed = !args->cancel_;
        args->Release();
        // A frame only reports its verdict. For example, load(L"x", false) with no canceller sets
        // document to L"x", raises ContentLoading and returns true.
        if (!allowed || frame) return allowed;
        engine.document = address;
        auto* loading = new ContentLoadingArgs();
        ContentLoading_.raise(this, loading);
        loading->Release();
        return true;
    }

    ICoreWebView2Environment* environment_;
    // Set by Controller::Close.
    bool closed = false;
};

class Controller final : public Object<ICoreWebView2Controller2Stub> {
public:
    // The controller owns the new view's first reference and releases it in its destructor.
    explicit Controller(ICoreWebView2Environment* environment)
        : Object({&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2}), view_(new View(environment)) {}
    ~Controller() override { view_->Release(); }

    // The caller receives its own reference to the view.
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
        view_->AddRef();
        *view = view_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        engine.bounds = bounds;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        // Any nonzero BOOL counts as visible.
        engine.visible = visible != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
        engine.background = colour;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
    // The view is not freed here; it is only marked closed and dropped as the live view, so
    // Controls calls on it become no-ops.
    HRESULT STDMETHODCALLTYPE Close() override {
        view_->closed = true;
        if (engine.view == view_) engine.view = nullptr;
        return S_OK;
    }

private:
    View* view_;
};

class Environment final : public Object<ICoreWebView2EnvironmentStub> {
public:
    Environment() : Object({&IID_ICoreWebView2Environment}) {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        // Invalid arguments fail at once with no completion queued.
        if (!parent || !handler) return E_INVALIDARG;
        Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
        Ref<Environment> self(this);
        // Runs later on the queue's thread. The Refs keep the handler and the environment alive
        // until then. After Invoke, the controller's creation reference is released, so it
        // survives only if the handler kept it.
        later.run([done, self] {
            ++engine.controllers;
            auto* controller = new Controller(self.p);
            done->Invoke(S_OK, controller);
            controller->Release();
        });
        return S_OK;
    }
    // The reason is ignored. The body is read from the stream's start in 64 KiB chunks until Read
    // fails or returns nothing; for example, 100000 bytes arrive as 65536, then 34464, then 0. The
    // caller receives the creation reference.
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        auto* made = new Response();
        made->made.answered = true;
        made->made.status = status;
        made->made.headers = headers ? headers : L"";
        if (content) {
            LARGE_INTEGER start{};
            content->Seek(start, STREAM_SEEK_SET, nullptr);
            char buffer[65536];
            ULONG got = 0;
            while (SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0)
                made->made.body.append(buffer, got);
        }
        *response = made;
        return S_OK;
    }
};

class Controls final : public StandIn {
public:
    // Both failures can be armed at once, but the immediate one is checked first.
    void fail_next_environment(HRESULT now, HRESULT later_hr) override {
        engine.fail_now = now;
        engine.fail_later = later_hr;
    }
    int environments_created() override { return engine.environments; }
    int controllers_created() override { return engine.controllers; }
    std::wstring user_data_folder() override { return engine.user_data; }
    std::vector<std::wstring> navigations() override { return engine.navigations; }
    std::wstring document() override { return engine.document; }
    std::vector<std::wstring> resource_filters() override { return engine.filters; }
    // Returns only the texts, in the order they were added.
    std::vector<std::wstring> scripts() override {
        std::vector<std::wstring> texts;
        for (const auto& [id, text] : engine.scripts) texts.push_back(text);
        return texts;
    }

    // With no live view the answer stays unanswered. The response is copied out before the args
    // are released, since releasing them drops its reference.
    StandInResponse request(const std::wstring& uri) override {
        if (!engine.view) return {};
        auto* args = new ResourceRequestedArgs(uri);
        engine.view->WebResourceRequested_.raise(engine.view, args);
        StandInResponse answer;
        if (auto* r = args->response()) answer = static_cast<Response*>(r)->made;
        args->Release();
        return answer;
    }
    // Runs at once, unlike Navigate. It is false when there is no live view or when a handler
    // cancels.
    bool navigate(const std::wstring& uri, bool frame) override { return engine.view && engine.view->load(uri, frame); }
    // The address is unused; the result is whatever the handlers put in Handled.
    bool open_window(const std::wstring&) override {
        if (!engine.view) return false;
        auto* args = new NewWindowArgs();
        engine.view->NewWindowRequested_.raise(engine.view, args);
        const bool handled = args->handled_;
        args->Release();
        return handled;
    }
    // The source is the current document, so it is empty before any top-level load.
    void post_from_page(const std::wstring& text, bool as_string) override { post(engine.document, text, as_string); }
    void post_from(const std::wstring& source, const std::wstring& text) override { post(source, text, true); }
    std::vector<std::string> posted_to_page() override { return engine.posted; }

    // The extra reference keeps the view alive through the raise, even if a handler drops every
    // other reference.
    void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) override {
        if (!engine.view) return;
        View* view = engine.view;
        view->AddRef();
        auto* args = new ProcessFailedArgs(kind);
        view->ProcessFailed_.raise(view, args);
        args->Release();
        view->Release();
    }
    int reloads() override { return engine.reloads; }
    RECT bounds() override { return engine.bounds; }
    bool visible() override { return engine.visible; }
    COREWEBVIEW2_COLOR background() override { return engine.background; }
    // TRUE when no view has been made yet, matching Settings::get for an unset name.
    BOOL setting(const std::string& name) override { return engine.settings ? engine.settings->get(name) : TRUE; }

private:
    static void post(const std::wstring& source, const std::wstring& text, bool as_string) {
        if (!engine.view) return;
        auto* args = new MessageArgs(source, text, as_string);
        engine.view->WebMessageReceived_.raise(engine.view, args);
        args->Release();
    }
};

// The one control object; StandInRuntime returns its address.
Controls controls;

}  // namespace

extern "C" {

__declspec(dllexport) StandIn* StandInRuntime() { return &controls; }

// Reports a fixed version string in task memory that the caller frees.
__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
    if (!version) return E_POINTER;
    return (*version = handed_out(L"120.0.0.0 stand-in")) ? S_OK : E_OUTOFMEMORY;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    // The immediate failure is consumed only when a handler is given. While it is consumed, the
    // armed later failure is left in place: fail_next_environment(E_ACCESSDENIED, E_FAIL) makes
    // this call return E_ACCESSDENIED and the next call complete with E_FAIL.
    if (HRESULT now = std::exchange(engine.fail_now, S_OK); FAILED(now)) return now;
    engine.user_data = user_data_folder ? user_data_folder : L"";
    engine.document.clear();
    engine.navigations.clear();
    Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
    // Taken now, so the completion sees the value armed at the time of the call.
    const HRESULT fail_later = std::exchange(engine.fail_later, S_OK);
    later.run([done, fail_later] {
        // A failed completion receives no environment and is not counted.
        if (FAILED(fail_later)) {
            done->Invoke(fail_later, nullptr);
            return;
        }
        // Counted only on success; the handler keeps the environment only if it AddRefs it before
        // the creation reference is released.
        ++engine.environments;
        auto* environment = new Environment();
        done->Invoke(S_OK, environment);
        environment->Release();
    });
    return S_OK;
}
}
