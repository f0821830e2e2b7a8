/*
 * Turns a failed process's kind into a log line and a course of action. A lost browser process
 * remakes the environment and the view. A render process that exited or hangs asks the crash
 * policy whether to reload or to ask the user. Any other kind is only logged. Every action goes
 * through `later`, so it runs after the engine's handler has returned.
 */
#include "shell/win32/webview2_page_recovery.h"

#include "log.h"
#include "platform/win32/wide_text.h"

namespace korvelin::shell {

// Kinds without a case of their own fall to the generic helper-process phrase.
std::string process_failure_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return "процесс браузера завершился";
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: return "процесс страницы завершился";
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: return "процесс страницы не отвечает";
        case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED: return "процесс фрейма завершился";
        case COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED: return "графический процесс завершился";
        default: return "вспомогательный процесс завершился";
    }
}

PageRecovery::PageRecovery(HWND owner, std::wstring title, const Env& env, Later later, std::function<void()> reload,
                           std::function<void()> recreate)
    : owner_(owner),
      title_(std::move(title)),
      env_(env),
      later_(std::move(later)),
      reload_(std::move(reload)),
      recreate_(std::move(recreate)) {}

void PageRecovery::on_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    const std::string what = process_failure_text(kind);
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            // A lost browser process skips the crash policy entirely: nothing of the old view can
            // be reloaded.
            log::error(env_, "Страница: " + what + ", окружение и вид страницы созданы заново");
            later_(recreate_);
            return;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: break;
        default:
            // The engine starts these again itself; the page goes on.
            log::error(env_, "Страница: " + what);
            return;
    }
    // The policy is given the current time and chooses between reloading and asking the user.
    if (policy_.on_end(env_.now()) == CrashPolicy::Action::reload) {
        log::error(env_, "Страница: " + what + ", страница загружена заново");
        later_(reload_);
        return;
    }
    log::error(env_, "Страница: " + what + " снова, ждём решения пользователя");
    // The deferred call uses this object, so it must still exist when `later` runs it.
    later_([this] { ask(); });
}

void PageRecovery::ask() {
    // MessageBoxW runs its own message loop, so a second failure handled during it returns here
    // without showing a second box.
    if (asking_) return;  // one message at a time
    asking_ = true;
    const std::wstring text = platform::win32::to_wide(std::string(kCrashAgainText) +
                                                       "\n\nНажмите «ОК», чтобы открыть её заново.");
    // Any answer, the close button included, loads the page again: a window without its page
    // is what this message is there to avoid.
    MessageBoxW(owner_, text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
    // The flag is cleared before reloading, so a failure of the reloaded page can ask again.
    asking_ = false;
    reload_();
}

}  // namespace korvelin::shell
