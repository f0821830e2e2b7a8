/*
 * Starts the GTK backend: builds the configuration, opens the display, lets a running instance
 * take over, then builds the main window and page view, restores the saved state and runs the GTK
 * main loop. After the loop the window's state is written back and end_process is called.
 */
#include "shell/app_shell.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "app/config.h"
#include "commands/context.h"
#include "platform/address.h"
#include "platform/folders.h"
#include "platform/runtime_folder.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/webkit_view.h"
#include "shell/single_instance.h"
#include "shell/start_up.h"
#include "shell/window.h"
#include "shell/window_state.h"

namespace korvelin::shell {

int run(const Env& env, int argc, char** argv) {
    const bool automation = has_argument(argc, argv, "--automation");

    auto context = build_configuration();
    if (!context) return kStartFailed;

    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "running the application failed: no display could be opened\n");
        return kStartFailed;
    }

    // A later start hands over to the running instance and ends, before any window exists.
    SingleInstanceGuard guard(instance_channel(env, context->identity.identifier, platform::instance_profile(env)));
    Window* window_for_notice = nullptr;
    // The guard gets the pointer's address while it is still null; it points at the window once
    // that exists.
    if (handed_over_to_running_instance(guard, {argv, argv + argc}, &window_for_notice)) return 0;

    const auto state_file = platform::window_state_file(env);
    WindowStates saved = state_file ? read_window_states(*state_file) : WindowStates{};

    const auto saved_main = saved.find(context->window.label);
    // The saved page background is painted before the page loads, so the first frame matches it;
    // without one, the default.
    const Rgb first_colour = saved_main != saved.end() && saved_main->second.background ? *saved_main->second.background
                                                                                        : kDefaultVoid;

    MainWindow window(context->window, context->icon_png);
    window_for_notice = &window;
    window.use_background(first_colour);

    commands::Context ctx;
    ctx.env = env;
    ctx.window = &window;
    ctx.open_address = platform::open_address;
    PageView view(*context, window, ctx, env, ViewOptions{automation, first_colour});
    // The view is built with ctx and only then set as its event sink.
    ctx.events = &view;
    window.set_content(view.widget());

    if (saved_main != saved.end()) window.restore(saved_main->second);
    // Closing the window ends the main loop.
    g_signal_connect(window.gtk(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    view.load();
    if (context->window.visible) window.show();
    gtk_widget_grab_focus(view.widget());
    on_setup(env);

    gtk_main();

    if (state_file) {
        // The state recorded when the window was asked to close replaces this window's entry;
        // entries of other labels are kept.
        saved[context->window.label] = window.state();
        write_window_states(*state_file, saved);  // a failure to write is ignored
    }
    end_process();
}

}  // namespace korvelin::shell
