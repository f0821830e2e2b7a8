#pragma once
// The few COM pieces the WebView2 view needs: an owning pointer to an interface, and a
// completion or event handler made from a function. mingw-w64 has no WRL; these are ours.

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

namespace korvelin::shell {

/// Holds one reference to a COM interface and releases it when it goes.
template <class T>
class Com {
public:
    Com() = default;
    Com(const Com& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    Com(Com&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Com& operator=(Com other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Com() { reset(); }

    /// Takes a reference that the caller already holds (a fresh object, an out-parameter).
    static Com adopt(T* p) {
        Com c;
        c.p_ = p;
        return c;
    }
    /// Adds a reference of its own (an interface the caller was only lent).
    static Com share(T* p) {
        if (p) p->AddRef();
        return adopt(p);
    }

    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    /// For an out-parameter: the old reference is released first.
    T** put() {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    /// The same object as another of its interfaces, or empty when it has none.
    template <class U>
    Com<U> as(const IID& iid) const {
        Com<U> other;
        if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
        return other;
    }

private:
    T* p_ = nullptr;
};

/// A handler interface `I` (with `iid`) whose Invoke calls a function.
template <class I, const IID& iid, class... Args>
class Handler final : public I {
public:
    using Fn = std::function<HRESULT(Args...)>;

    /// A new handler holding one reference, which the caller owns.
    static Com<I> make(Fn fn) { return Com<I>::adopt(new Handler(std::move(fn))); }

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_ ? fn_(args...) : S_OK; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    explicit Handler(Fn fn) : fn_(std::move(fn)) {}
    std::atomic<ULONG> refs_{1};
    Fn fn_;
};

using EnvironmentCreated =
    Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerCreated =
    Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptAdded = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using WebMessageReceived =
    Handler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
            ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationStarting =
    Handler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
            ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using ContentLoading = Handler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
                               ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;
using NewWindowRequested =
    Handler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
            ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using ProcessFailed = Handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                              ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using WebResourceRequested =
    Handler<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler,
            ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>;

/// A text the runtime handed out (CoTaskMemAlloc'd), taken and freed; empty when there is none.
std::wstring take_text(LPWSTR text);

/// "... (HRESULT 0x80070002)": the code of a failed call, for the log and the message.
std::string hresult_text(HRESULT hr);

}  // namespace korvelin::shell
