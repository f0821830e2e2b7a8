/*
 * Loads the WebView2 loader from one folder by full path, looks up its two entry points by name,
 * and asks it for the installed runtime's version. Success hands back the module, the
 * environment-making function and the version. Each failure frees the module first and returns a
 * message for the user.
 */
#include "shell/win32/webview2_loader.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/win32/wide_text.h"

namespace korvelin::shell {

namespace {

using GetAvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

// Only the hex digits, as "0x" and eight digits: eleven characters with the terminator fit in
// sixteen bytes.
std::string hresult_text(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

}  // namespace

Result<WebView2Runtime> find_webview2_runtime(const std::wstring& folder) {
    const std::wstring path = folder + L"\\" + kLoaderName;
    // By its full path only: never a loader of the same name from elsewhere on the search path.
    HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!loader) {
        const auto error = static_cast<int>(GetLastError());
        return fail("не удалось загрузить " + platform::win32::from_wide(path) + ": " + platform::os_error_text(error));
    }
    WebView2Runtime runtime;
    runtime.loader = loader;
    runtime.create_environment = reinterpret_cast<CreateEnvironmentWithOptions>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    const auto available = reinterpret_cast<GetAvailableVersion>(
        reinterpret_cast<void*>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
    // If either entry point is missing, the file is not a usable loader, and it is unloaded so
    // that nothing stays loaded.
    if (!runtime.create_environment || !available) {
        FreeLibrary(loader);
        return fail(platform::win32::from_wide(path) + " не похож на загрузчик WebView2: в нём нет нужных функций");
    }
    LPWSTR version = nullptr;
    const HRESULT found = available(nullptr, &version);
    // A call that succeeds but reports no version, or an empty one, also counts as no runtime.
    if (FAILED(found) || !version || !*version) {
        if (version) CoTaskMemFree(version);
        FreeLibrary(loader);
        return fail("не найдена среда выполнения Microsoft Edge WebView2 (" + hresult_text(found) + ")");
    }
    runtime.version = platform::win32::from_wide(version);
    CoTaskMemFree(version);
    return runtime;
}

}  // namespace korvelin::shell
