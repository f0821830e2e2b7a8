#pragma once
// The WebView2 runtime, found through the SDK's loader: WebView2Loader.dll beside the
// executable, loaded at run time (an executable that imports it and does not find it never
// starts, and says nothing), its entry points looked up by name.

#include <windows.h>

#include <string>

#include "WebView2.h"
#include "result.h"

namespace korvelin::shell {

using CreateEnvironmentWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);

struct WebView2Runtime {
    HMODULE loader = nullptr;  // kept loaded for the process's life
    CreateEnvironmentWithOptions create_environment = nullptr;
    std::string version;  // of the installed runtime, as the loader reports it
};

/// The loader's file name, looked for beside the executable.
inline constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";

/// Loads the loader from `folder` (the executable's own) and asks it for an installed runtime.
/// A failure, in the user's words, when the loader is missing or broken, or finds no runtime.
Result<WebView2Runtime> find_webview2_runtime(const std::wstring& folder);

}  // namespace korvelin::shell
