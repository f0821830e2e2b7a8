#pragma once
// A process under the page that failed, on WebView2: a render process that exited or hangs
// loads the page again under the shell's policy (page_recovery.h), a lost browser process
// makes the environment and the view anew, and any other process's failure is only logged.
// What it does runs after the engine's event handler returns (`later`): the engine allows no
// modal work inside its handlers.

#include <windows.h>
#include <WebView2.h>

#include <functional>
#include <string>

#include "env.h"
#include "shell/page_recovery.h"

namespace korvelin::shell {

/// The failed process in the log's words.
std::string process_failure_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

class PageRecovery {
public:
    using Later = std::function<void(std::function<void()>)>;
    /// `reload` loads the page again, `recreate` makes the environment and the view anew.
    PageRecovery(HWND owner, std::wstring title, const Env& env, Later later, std::function<void()> reload,
                 std::function<void()> recreate);
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

    void on_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

private:
    void ask();

    HWND owner_;
    std::wstring title_;
    const Env& env_;
    Later later_;
    std::function<void()> reload_;
    std::function<void()> recreate_;
    CrashPolicy policy_;
    bool asking_ = false;
};

}  // namespace korvelin::shell
