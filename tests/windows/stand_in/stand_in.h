#pragma once
// The stand-in for the WebView2 runtime, as its tests see it: a DLL built as WebView2Loader.dll
// whose CreateCoreWebView2EnvironmentWithOptions hands out objects of the SDK's own interface
// classes, doing only what the launcher calls. Through StandInRuntime() a test plays the engine:
// it asks for resources, posts messages as the page, navigates, fails processes, and reads what
// the launcher answered and set. Every call is made on the window's thread, as the engine's are.

#include <windows.h>
#include <WebView2.h>

#include <string>
#include <vector>

struct StandInResponse {
    bool answered = false;
    int status = 0;
    std::wstring headers;
    std::string body;
};

class StandIn {
public:
    /// The next environment fails: at once with `now`, or in its completion with `later`.
    virtual void fail_next_environment(HRESULT now, HRESULT later) = 0;
    virtual int environments_created() = 0;
    virtual int controllers_created() = 0;
    virtual std::wstring user_data_folder() = 0;

    /// The addresses the launcher asked the view to navigate to.
    virtual std::vector<std::wstring> navigations() = 0;
    /// The top document's address, once one has loaded.
    virtual std::wstring document() = 0;
    virtual std::vector<std::wstring> resource_filters() = 0;
    /// The scripts to run in each new document, as they stand (added and not removed).
    virtual std::vector<std::wstring> scripts() = 0;

    /// A request of the page for `uri`, as the resource filter sees it.
    virtual StandInResponse request(const std::wstring& uri) = 0;
    /// The page navigates its top document (or a frame) to `uri`: whether the launcher let it.
    virtual bool navigate(const std::wstring& uri, bool frame) = 0;
    /// The page asks for a new window: whether the launcher handled it (none opened).
    virtual bool open_window(const std::wstring& uri) = 0;
    /// The top document posts `text` (as a string, or as JSON that is not a string).
    virtual void post_from_page(const std::wstring& text, bool as_string) = 0;
    /// As above, from a document at `source`.
    virtual void post_from(const std::wstring& source, const std::wstring& text) = 0;
    /// What the launcher posted to the page with PostWebMessageAsJson, in order (UTF-8).
    virtual std::vector<std::string> posted_to_page() = 0;

    virtual void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) = 0;
    virtual int reloads() = 0;

    virtual RECT bounds() = 0;
    virtual bool visible() = 0;
    virtual COREWEBVIEW2_COLOR background() = 0;
    /// A setting as the launcher left it, by its name without "put_" ("AreDevToolsEnabled").
    virtual BOOL setting(const std::string& name) = 0;

protected:
    ~StandIn() = default;
};

extern "C" {
/// The stand-in's controls; the test finds it in the loader it loads from beside itself.
__declspec(dllexport) StandIn* StandInRuntime();
}
