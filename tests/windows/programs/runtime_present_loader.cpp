// Stands in for WebView2Loader.dll on a machine with a WebView2 runtime, so far as the launcher's
// start asks: a runtime version is reported; no environment is ever created.
#include <windows.h>

#include <cwchar>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
    static const wchar_t kVersion[] = L"120.0.0.0";
    *version = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kVersion));
    if (!*version) return E_OUTOFMEMORY;
    std::wmemcpy(*version, kVersion, sizeof kVersion / sizeof(wchar_t));
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, void*, void*) {
    return E_NOTIMPL;
}
