#include "platform/address.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide_text.h"

namespace korvelin::platform {

void open_address(const std::string& url) {
    const std::wstring address = win32::to_wide(url);
    // The result is not looked at: a browser that does not start is not reported.
    ShellExecuteW(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace korvelin::platform
