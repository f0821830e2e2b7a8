/*
 * Serves the app's embedded assets at one fixed http origin inside WebView2. serve_app_origin
 * registers a resource filter for that origin and a handler that maps each request's address to an
 * asset with answer_for. A match is answered from memory with status 200 and its content type. An
 * address with no matching asset, or a request that cannot be read, gets no response from here.
 */
#include "shell/win32/webview2_scheme.h"

#include <shlwapi.h>

#include "platform/win32/wide_text.h"
#include "shell/win32/webview2_com.h"

namespace korvelin::shell {

AssetAnswer answer_for(const app::AppContext& app, const std::wstring& uri) {
    const std::string address = platform::win32::from_wide(uri);
    const std::string own = std::string(kWebView2Origin) + "/";
    if (address.rfind(own, 0) != 0) return {};
    const app::Asset* asset = app::find_asset(app.assets, address.substr(own.size() - 1));
    if (!asset) return {};
    return {asset, L"Content-Type: " + platform::win32::to_wide(app::content_type_for(asset->path))};
}

HRESULT serve_app_origin(ICoreWebView2* view, ICoreWebView2Environment* environment, const app::AppContext& app) {
    const std::wstring filter = platform::win32::to_wide(std::string(kWebView2Origin) + "/*");
    HRESULT hr = view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(hr)) return hr;
    // The handler keeps the environment, which makes the responses, for as long as it lives.
    Com<ICoreWebView2Environment> env = Com<ICoreWebView2Environment>::share(environment);
    auto handler = WebResourceRequested::make([env, &app](ICoreWebView2*,
                                                          ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        Com<ICoreWebView2WebResourceRequest> request;
        // A request whose address cannot be read is left unanswered rather than failed, so the
        // engine handles it on its own.
        if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
        LPWSTR uri = nullptr;
        if (FAILED(request->get_Uri(&uri))) return S_OK;
        const AssetAnswer answer = answer_for(app, take_text(uri));
        if (!answer.asset) return S_OK;  // not ours: the engine goes on without us
        // The table lives as long as the executable; the stream keeps a copy of the bytes.
        Com<IStream> content = Com<IStream>::adopt(SHCreateMemStream(
            reinterpret_cast<const BYTE*>(answer.asset->bytes.data()), static_cast<UINT>(answer.asset->bytes.size())));
        if (!content) return E_OUTOFMEMORY;
        Com<ICoreWebView2WebResourceResponse> response;
        // A response is made for every match with status 200 and the asset's Content-Type line as
        // its only header.
        HRESULT made = env->CreateWebResourceResponse(content.get(), 200, L"OK", answer.headers.c_str(),
                                                      response.put());
        if (FAILED(made)) return made;
        return args->put_Response(response.get());
    });
    // The registration token is dropped here, so this registration is never removed by this code.
    EventRegistrationToken token;
    return view->add_WebResourceRequested(handler.get(), &token);
}

}  // namespace korvelin::shell
