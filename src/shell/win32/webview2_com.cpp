/*
 * Helpers for the runtime's COM calls: taking ownership of a text it allocated, and naming a
 * failed call's code.
 */
#include "shell/win32/webview2_com.h"

#include <cstdio>

namespace korvelin::shell {

std::wstring take_text(LPWSTR text) {
    if (!text) return {};
    std::wstring copy(text);
    CoTaskMemFree(text);
    return copy;
}

std::string hresult_text(HRESULT hr) {
    char code[32];
    std::snprintf(code, sizeof code, "HRESULT 0x%08lX", static_cast<unsigned long>(hr));
    return code;
}

}  // namespace korvelin::shell
