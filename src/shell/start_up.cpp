/*
 * Holds the start and end steps that every backend shares. It builds the application configuration
 * on a thread with an 8 MiB stack, scans the arguments, and offers this start to a running
 * instance through the single-instance guard. It also creates the install root and ends the
 * process once the network and the runtime are stopped.
 */
#include "shell/start_up.h"

#include <cstdio>
#include <utility>

#include "net/http_client.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/own_thread.h"
#include "platform/process_end.h"
#include "platform/self.h"
#include "runtime/runtime.h"
#include "shell/embedded_icon.h"

namespace korvelin::shell {

namespace {

constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

}  // namespace

std::optional<app::AppContext> build_configuration() {
    std::optional<app::AppContext> context;
    bool failed = false;
    // The lambda fills `context` and `failed` by reference. Any exception is caught inside it and
    // becomes `failed`, so it never escapes the thread's function.
    const auto ran = platform::run_on_own_thread(kConfigStack, [&] {
        try {
            context = app::build_app_context(app::embedded_assets(), embedded_icon_png());
        } catch (...) {
            failed = true;
        }
    });
    if (!ran) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
        return std::nullopt;
    }
    if (failed || !context) {
        std::fprintf(stderr, "building the application configuration failed\n");
        return std::nullopt;
    }
    return context;
}

bool has_argument(int argc, char** argv, std::string_view wanted) {
    // The scan starts at 1 to skip the program's name, and the match is exact: "--a" does not
    // match "--a=1".
    for (int i = 1; i < argc; ++i)
        if (wanted == argv[i]) return true;
    return false;
}

bool handed_over_to_running_instance(SingleInstanceGuard& guard, std::vector<std::string> args, Window* const* window) {
    const SecondInstanceNotice mine{std::move(args), platform::working_folder()};
    // `*window` is read each time a later start arrives. A start that comes before the caller has
    // set the window does nothing, rather than dereferencing null.
    const auto outcome = guard.acquire(mine, [window](SecondInstanceNotice) {
        if (*window) (*window)->bring_forward();
    });
    return outcome == SingleInstanceGuard::Outcome::handed_over;
}

void on_setup(const Env& env) {
    platform::create_dirs(platform::install_root(env));  // every failure is ignored
}

void end_process() {
    net::shutdown();
    runtime::stop_shared();
    std::fflush(nullptr);
    platform::end_process_now(0);
}

}  // namespace korvelin::shell
