#include "shell/app_shell.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/config.h"
#include "commands/context.h"
#include "net/http_client.h"
#include "platform/address.h"
#include "platform/folders.h"
#include "platform/runtime_folder.h"
#include "shell/embedded_icon.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/webkit_view.h"
#include "shell/single_instance.h"
#include "shell/window_state.h"

namespace korvelin::shell {

namespace {

constexpr int kStartFailed = 101;
constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

struct ConfigJob {
    std::optional<app::AppContext> context;
    bool failed = false;
};

void* build_config(void* arg) {
    auto* job = static_cast<ConfigJob*>(arg);
    try {
        job->context = app::build_app_context(app::embedded_assets(), embedded_icon_png());
    } catch (...) {
        job->failed = true;
    }
    return nullptr;
}

/// Builds the configuration on a thread of its own with an 8 MiB stack; exit code on failure.
std::optional<app::AppContext> build_config_on_own_thread(int& exit_code) {
    ConfigJob job;
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kConfigStack) != 0 ||
        pthread_create(&thread, &attr, build_config, &job) != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
        exit_code = kStartFailed;
        return std::nullopt;
    }
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    if (job.failed || !job.context) {
        std::fprintf(stderr, "building the application configuration failed\n");
        exit_code = kStartFailed;
        return std::nullopt;
    }
    return std::move(job.context);
}

bool has_argument(int argc, char** argv, std::string_view wanted) {
    for (int i = 1; i < argc; ++i)
        if (wanted == argv[i]) return true;
    return false;
}

std::string working_folder() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

/// The setup hook: creates the fixed root folder and ignores every failure of that.
void on_setup(const Env& env) {
    std::error_code ec;
    std::filesystem::create_directories(platform::install_root(env), ec);
}

}  // namespace

int run(const Env& env, int argc, char** argv) {
    const bool automation = has_argument(argc, argv, "--automation");

    int exit_code = 0;
    auto context = build_config_on_own_thread(exit_code);
    if (!context) return exit_code;

    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "running the application failed: no display could be opened\n");
        return kStartFailed;
    }

    // A later start hands over to the running instance and ends, before any window exists.
    const std::string profile = env.var("XDG_CONFIG_HOME").value_or(env.var("HOME").value_or(""));
    const auto private_folder = platform::private_runtime_folder(env);
    SingleInstanceGuard guard(private_folder
                                  ? instance_channel_path(private_folder.value(), context->identity.identifier, profile)
                                  : std::string());
    MainWindow* window_for_notice = nullptr;
    {
        SecondInstanceNotice mine{{argv, argv + argc}, working_folder()};
        const auto outcome = guard.acquire(mine, [&window_for_notice](SecondInstanceNotice) {
            if (window_for_notice) window_for_notice->bring_forward();
        });
        if (outcome == SingleInstanceGuard::Outcome::handed_over) return 0;
    }

    const auto state_file = platform::window_state_file(env);
    WindowStates saved = state_file ? read_window_states(*state_file) : WindowStates{};

    const auto saved_main = saved.find(context->window.label);
    const Rgb first_colour = saved_main != saved.end() && saved_main->second.background
                                 ? *saved_main->second.background
                                 : kDefaultVoid;

    MainWindow window(context->window, context->icon_png);
    window_for_notice = &window;
    window.use_background(first_colour);

    commands::Context ctx;
    ctx.env = env;
    ctx.window = &window;
    ctx.open_address = platform::open_address;
    PageView view(*context, window, ctx, env, ViewOptions{automation, first_colour});
    ctx.events = &view;
    window.set_content(view.widget());

    if (saved_main != saved.end()) window.restore(saved_main->second);
    g_signal_connect(window.gtk(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    view.load();
    if (context->window.visible) window.show();
    gtk_widget_grab_focus(view.widget());
    on_setup(env);

    gtk_main();

    if (state_file) {
        saved[context->window.label] = window.state();
        write_window_states(*state_file, saved);  // a failure to write is ignored
    }
    // Asynchronous commands still running are abandoned: transfers are dropped with the
    // network thread, then queued tasks with the runtime, whose running tasks are joined;
    // nothing of theirs outlives what they use.
    net::shutdown();
    runtime::stop_shared();
    std::fflush(nullptr);
    _exit(0);
}

}  // namespace korvelin::shell
