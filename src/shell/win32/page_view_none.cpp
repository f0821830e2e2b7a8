// The window's content until the web view's backend exists: none, so the window shows its
// background colour only.

#include "shell/win32/page_view.h"

namespace korvelin::shell {

Result<PageView> create_page_view(const app::AppContext&, Win32Window&, const WebView2Runtime&, commands::Context&,
                                  const Env&) {
    return PageView{};
}

}  // namespace korvelin::shell
