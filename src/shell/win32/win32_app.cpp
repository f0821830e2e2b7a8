/*
 * Runs the Windows launcher from process start to exit. It builds the configuration, hands a
 * second start over to the running instance, and creates the main window. It gives that window the
 * background colour and geometry saved from the last run, then fills it with the page view once
 * the WebView2 runtime is found. After the message loop ends, it saves the window's final state. A
 * failure in any step that has no way to go on ends through end_failed_start.
 */
#include <windows.h>

#include <cstdio>

#include "app/config.h"
#include "commands/context.h"
#include "log.h"
#include "platform/address.h"
#include "platform/folders.h"
#include "platform/process_end.h"
#include "platform/runtime_folder.h"
#include "platform/self.h"
#include "platform/win32/wide_text.h"
#include "shell/app_shell.h"
#include "shell/single_instance.h"
#include "shell/start_up.h"
#include "shell/win32/page_view.h"
#include "shell/win32/webview2_loader.h"
#include "shell/win32/win32_start.h"
#include "shell/win32/win32_window.h"
#include "shell/window_state.h"

namespace korvelin::shell {

namespace {

// Per-monitor DPI awareness (v2), as the manifest also asks. A system that refuses it (older
// ones, or one that lacks v2) keeps what the manifest gave: that is no reason to stop.
void ask_for_per_monitor_dpi() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    // Looked up at run time rather than linked, so a user32 without this export leaves set null
    // and the call is skipped.
    const auto set = user32 ? reinterpret_cast<SetContext>(
                                  reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                            : nullptr;
    if (set) set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

std::wstring own_folder() {
    const std::wstring self = platform::win32::to_wide(platform::own_executable_path().value_or(""));
    // Cuts at the last slash of either kind, e.g. "dir\launcher.exe" gives "dir". An unknown path
    // becomes an empty string with no slash, so the folder falls back to ".".
    const auto cut = self.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring(L".") : self.substr(0, cut);
}

}  // namespace

void end_failed_start(const Env& env, const std::string& reason) {
    std::fprintf(stderr, "setting up the application failed: %s\n", reason.c_str());
    log::error(env, "не удалось настроить приложение: " + reason);
    const std::wstring text =
        L"Не удалось запустить KORVELIN Launcher: его окну нужна среда выполнения Microsoft Edge WebView2.\n\n" +
        platform::win32::to_wide(reason) +
        L"\n\nУстановите Microsoft Edge WebView2 Runtime (Evergreen) и запустите лаунчер снова. "
        L"Файл WebView2Loader.dll должен лежать рядом с korvelin-launcher.exe.";
    MessageBoxW(nullptr, text.c_str(), L"KORVELIN Launcher", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    std::fflush(nullptr);
    // Ends the process at once with kStartFailed; the flush before it gets buffered standard
    // output and error written first.
    platform::end_process_now(kStartFailed);
}

int run(const Env& env, int argc, char** argv) {
    ask_for_per_monitor_dpi();

    auto context = build_configuration();
    // Returns before the guard or any window exists; a failed configuration shows no message box.
    if (!context) return kStartFailed;

    // A later start hands over to the running instance and ends, before any window exists.
    SingleInstanceGuard guard(instance_channel(env, context->identity.identifier, platform::instance_profile(env)));
    Window* window_for_notice = nullptr;
    if (handed_over_to_running_instance(guard, platform::own_arguments(argc, argv), &window_for_notice)) return 0;

    const auto state_file = platform::window_state_file(env);
    WindowStates saved = state_file ? read_window_states(*state_file) : WindowStates{};
    const auto saved_main = saved.find(context->window.label);
    // The main window's saved page colour, or kDefaultVoid. It paints the window and is passed to
    // the view, so the page's void shows before the page paints.
    const Rgb first_colour = saved_main != saved.end() && saved_main->second.background ? *saved_main->second.background
                                                                                        : kDefaultVoid;

    auto made = Win32Window::create(context->window);
    // end_failed_start never returns, so value() below is reached only when creation succeeded.
    if (!made) end_failed_start(env, made.error());
    Win32Window& window = *made.value();
    window.use_background(first_colour);
    if (saved_main != saved.end()) window.restore(saved_main->second);

    // The window's content needs the runtime: without it there is no launcher to show.
    const auto runtime = find_webview2_runtime(own_folder());
    if (!runtime) end_failed_start(env, runtime.error());

    commands::Context ctx;
    ctx.env = env;
    ctx.window = &window;
    ctx.open_address = platform::open_address;
    auto view = create_page_view(*context, window, runtime.value(), ctx, env, first_colour);
    if (!view) end_failed_start(env, view.error());
    window.set_content(view.value().get());
    // Set only once the window has its content, so a later start's notice is never handed a window
    // without its page.
    window_for_notice = &window;

    if (context->window.visible) window.show();
    on_setup(env);

    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    if (state_file) {
        // state() returns the geometry recorded at WM_CLOSE, because record_geometry does nothing
        // once closing_ is set.
        saved[context->window.label] = window.state();
        write_window_states(*state_file, saved);  // a failure to write is ignored
    }
    end_process();
}

}  // namespace korvelin::shell
