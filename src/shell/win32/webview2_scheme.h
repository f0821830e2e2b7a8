#pragma once
// The page's address on WebView2: one fixed origin of ours, served from the embedded page table
// by a resource filter for that origin only. The engine serves no scheme of our own without
// environment options, so the page lives at an http origin that no network ever answers
// (".localhost" names only this machine, and every request to it is answered here).

#include <WebView2.h>

#include <string>

#include "app/config.h"

namespace korvelin::shell {

/// The page's storage and its catalog cache are kept per origin: never change it.
inline constexpr const char* kWebView2Origin = "http://korvelin.localhost";

/// The answer to one request for `uri`, or none when the address is not our origin's.
struct AssetAnswer {
    const app::Asset* asset = nullptr;
    std::wstring headers;  // "Content-Type: ..."
};
AssetAnswer answer_for(const app::AppContext& app, const std::wstring& uri);

/// Answers every request of `view` for our origin from the table of `app` (which must outlive
/// the view): each asset with its content type, any other path with the page.
HRESULT serve_app_origin(ICoreWebView2* view, ICoreWebView2Environment* environment, const app::AppContext& app);

}  // namespace korvelin::shell
