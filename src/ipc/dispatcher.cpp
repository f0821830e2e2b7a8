#include "ipc/dispatcher.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/downloads/download.h"
#include "commands/folders/queries.h"
#include "commands/installs/install.h"
#include "commands/installs/launch.h"
#include "commands/installs/portable.h"
#include "commands/installs/relocation.h"
#include "commands/installs/uninstall.h"
#include "commands/records.h"
#include "commands/web_services/feedback.h"
#include "commands/web_services/fetch.h"
#include "commands/web_services/ping.h"
#include "commands/web_services/tracking.h"
#include "commands/window.h"
#include "ipc/arguments.h"
#include "json_text.h"

namespace korvelin::ipc {

namespace {

using commands::CommandResult;
using commands::Context;

// Where a command's body runs.
enum class Runs {
    at_once,    // on the calling thread, before dispatch_command returns
    on_worker,  // in a runtime task
    in_order,   // in a runtime task that waits for the earlier ones on Context::folder_changes
    waiting,    // on Context::installs, after the earlier ones: a body that waits for another program
};

// One argument: the key the page names it by and the reader of its value.
template <class T>
struct Argument {
    std::string_view key;
    Result<T> (*read)(const Call& call, std::string_view key);
};

Argument<std::string> string(std::string_view key) { return {key, read_string}; }
Argument<std::optional<std::string>> optional_string(std::string_view key) { return {key, read_optional_string}; }
Argument<std::optional<std::vector<std::string>>> optional_string_list(std::string_view key) {
    return {key, read_optional_string_list};
}
Argument<std::optional<bool>> optional_bool(std::string_view key) { return {key, read_optional_bool}; }

// A command's arguments in the order they are read.
template <class... T>
struct Arguments {
    std::tuple<Argument<T>...> each;
};

template <class... T>
Arguments<T...> args(Argument<T>... each) {
    return {{each...}};
}

// Reads the arguments in order and hands their values to `then`; the first error rejects the
// call and stops the reading.
template <class Then>
void read_in_order(const Call&, const Reply&, Then&& then) {
    then();
}

template <class Then, class T, class... Rest>
void read_in_order(const Call& call, const Reply& reply, Then&& then, const Argument<T>& first,
                   const Argument<Rest>&... rest) {
    auto value = first.read(call, first.key);
    if (!value) return reply.reject(value.error());
    read_in_order(
        call, reply, [&](Rest&&... later) { then(std::move(value).value(), std::move(later)...); }, rest...);
}

using Handler = std::function<void(const Call& call, const Reply& reply, Context& ctx)>;

struct Command {
    std::string_view name;
    Runs runs;
    Handler handle;  // reads the arguments, then runs the body
};

// A body takes the context, the call, its answer channel and the arguments' values in their order.
template <class... T, class Body>
Command command(std::string_view name, Runs runs, Arguments<T...> arguments, Body body) {
    return {name, runs, [arguments, body](const Call& call, const Reply& reply, Context& ctx) {
                std::apply(
                    [&](const Argument<T>&... each) {
            read_in_order(
                call, reply, [&](T&&... values) { body(ctx, call, reply, std::move(values)...); }, each...);
                    },
                    arguments.each);
            }};
}

void answer_null(const Reply& reply) { reply.resolve("null"); }
void answer(const Reply& reply, const CommandResult& r) { reply.resolve(to_json(r)); }
void answer(const Reply& reply, bool value) { reply.resolve(value ? "true" : "false"); }
void answer(const Reply& reply, std::uint64_t value) { reply.resolve(std::to_string(value)); }
void answer(const Reply& reply, const std::string& value) { reply.resolve(json_string(value)); }

const char* kNoWindow = "the calling window is not available";

// The rejection of a call whose body, or a later step of it, threw.
std::string internal_error_text(const std::string& name, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return "Внутренняя ошибка команды " + name + ": " + e.what();
    } catch (...) {
        return "Внутренняя ошибка команды " + name;
    }
}

// A later step of an asynchronous command answers its call as a throwing body does.
commands::OnThrow on_throw(const Call& call, const Reply& reply) {
    return [name = call.name, reply](std::exception_ptr failure) {
        try {
            reply.reject(internal_error_text(name, failure));
        } catch (...) {
            // The answer channel itself failed: nothing is left to tell.
        }
    };
}

// The body of a window command: it needs the calling window and is answered null.
auto on_window(void (*operation)(commands::WindowControls& window)) {
    return [operation](Context& ctx, const Call&, const Reply& reply) {
        if (!ctx.window) return reply.reject(kNoWindow);
        operation(*ctx.window);
        answer_null(reply);
    };
}

// Every command: its name, where it runs, its arguments and its body. Never destroyed: a worker
// may still be running a body while the process exits.
const std::vector<Command>& table() {
    static const auto& rows =
        *new std::vector<Command>{
            command(
                "open_url", Runs::at_once, args(string("url")),
                [](Context& ctx, const Call&, const Reply& reply, auto url) {
        commands::open_url(ctx.open_address, url);
        answer_null(reply);
                }),
            command("close_window", Runs::at_once, args(), on_window(commands::close_window)),
            command("minimize_window", Runs::at_once, args(), on_window(commands::minimize_window)),
            command("toggle_maximize", Runs::at_once, args(), on_window(commands::toggle_maximize)),
            command(
                "download_product", Runs::on_worker,
                args(string("productId"), string("url"), optional_string("targetDir"), optional_string("event")),
                [](Context& ctx, const Call& call, const Reply& reply, auto product_id, auto url, auto target_dir,
                   auto event) {
        commands::download_product(
            ctx, std::move(product_id), std::move(url), std::move(target_dir), std::move(event),
            [reply](CommandResult r) { answer(reply, r); }, on_throw(call, reply));
                }),
                       command(
                           "install_product", Runs::waiting,
                           args(optional_string("productId"), string("installerPath"), optional_string_list("args"),
                                optional_bool("wait")),
                           [](Context& ctx, const Call&, const Reply& reply, auto product_id, auto installer_path,
                              auto arguments, auto wait) {
        answer(reply, commands::install_product(ctx, product_id, installer_path, arguments, wait));
                           }),
                       command(
                           "launch_product", Runs::at_once,
                           args(optional_string("productId"), string("installDir"), optional_string("executable")),
                           [](Context& ctx, const Call&, const Reply& reply, auto product_id, auto install_dir,
                              auto executable) {
        answer(reply, commands::launch_product(ctx, product_id, install_dir, executable));
                           }),
        command("install_portable", Runs::in_order, args(string("archivePath"), string("installDir")),
                [](Context& ctx, const Call&, const Reply& reply, auto archive_path,
                   auto install_dir) { answer(reply, commands::install_portable(ctx, archive_path, install_dir)); }),
        command("is_installed", Runs::at_once, args(string("installDir")),
                [](Context& ctx, const Call&, const Reply& reply,
                   auto install_dir) { answer(reply, commands::is_installed(ctx, install_dir)); }),
        command("get_installed_version", Runs::at_once, args(string("installDir"), optional_string("executable")),
                [](Context& ctx, const Call&, const Reply& reply, auto install_dir,
                   auto executable) { answer(reply, commands::get_installed_version(ctx, install_dir, executable)); }),
        command("find_installed_exe", Runs::at_once, args(string("exeName")),
                [](Context& ctx, const Call&, const Reply& reply,
                   auto exe_name) { answer(reply, commands::find_installed_exe(ctx, exe_name)); }),
        command("downloads_dir_size", Runs::on_worker, args(),
                [](Context& ctx, const Call&,
                   const Reply& reply) { answer(reply, commands::downloads_dir_size(ctx)); }),
        command("relocate_dir", Runs::at_once, args(string("from"), string("to")),
                [](Context& ctx, const Call&, const Reply& reply, auto from,
                   auto to) { answer(reply, commands::relocate_dir(ctx, from, to)); }),
        command("move_exe_to_dir", Runs::at_once, args(string("exePath"), string("targetDir")),
                [](Context& ctx, const Call&, const Reply& reply, auto exe_path,
                   auto target_dir) { answer(reply, commands::move_exe_to_dir(ctx, exe_path, target_dir)); }),
        command("uninstall_product", Runs::in_order, args(string("installDir"), string("productName")),
                [](Context& ctx, const Call&, const Reply& reply, auto install_dir,
                   auto product_name) { answer(reply, commands::uninstall_product(ctx, install_dir, product_name)); }),
        command(
            "remove_desktop_shortcuts", Runs::at_once, args(string("productName"), optional_string("installDir")),
            [](Context& ctx, const Call&, const Reply& reply, auto product_name, auto install_dir) {
        answer(reply, commands::remove_desktop_shortcuts(ctx, product_name, install_dir));
            }),
        command(
            "track_click", Runs::at_once, args(string("id"), string("kind")),
            [](Context& ctx, const Call&, const Reply& reply, auto id, auto kind) {
        commands::track_click(ctx, id, kind);
        answer_null(reply);
            }),
        command(
            "fetch_url", Runs::on_worker, args(string("url")),
            [](Context& ctx, const Call& call, const Reply& reply, auto url) {
        commands::fetch_url(
            ctx, std::move(url), [reply](std::string json) { reply.resolve(std::move(json)); }, on_throw(call, reply));
            }),
        command(
            "ping_host", Runs::on_worker, args(optional_string("url")),
            [](Context& ctx, const Call&, const Reply& reply, auto url) {
        commands::ping_host(ctx, std::move(url), [reply](Result<std::uint64_t> r) {
            if (r) answer(reply, r.value());
            else reply.reject(r.error());
        });
            }),
        command(
            "send_feedback", Runs::on_worker,
            args(string("kind"), string("version"), optional_string("message"), optional_bool("withDiagnostics"),
                 optional_string("name"), optional_string("contact"), optional_string("subject")),
            [](Context& ctx, const Call& call, const Reply& reply, auto kind, auto version, auto message,
               auto with_diagnostics, auto name, auto contact, auto subject) {
        commands::FeedbackRequest request{
            .kind = std::move(kind),
            .version = std::move(version),
            .message = std::move(message),
            .with_diagnostics = with_diagnostics,
            .name = std::move(name),
            .contact = std::move(contact),
            .subject = std::move(subject),
        };
        commands::send_feedback(
            ctx, std::move(request), [reply](CommandResult r) { answer(reply, r); }, on_throw(call, reply));
            }),
        };
    return rows;
}

const Command* find(std::string_view name) {
    // A name of a length no command has is turned down without any comparison.
    static const auto lengths = std::ranges::minmax_element(table(), {},
                                                            [](const Command& command) { return command.name.size(); });
    if (name.size() < lengths.min->name.size() || name.size() > lengths.max->name.size()) return nullptr;
    for (const auto& command : table())
        if (command.name == name) return &command;
    return nullptr;
}

// A body that throws still answers its call (a later answer is then ignored), and the
// main loop or the worker goes on.
void run_guarded(const Command& command, const Call& call, const Reply& reply, Context& ctx) {
    try {
        command.handle(call, reply, ctx);
    } catch (...) {
        reply.reject(internal_error_text(call.name, std::current_exception()));
    }
}

}  // namespace

bool is_command_name(std::string_view name) { return find(name) != nullptr; }

std::string unknown_command_text(std::string_view name) { return "command \"" + std::string(name) + "\" not found"; }

bool dispatch_command(const Call& call, const Reply& reply, Context& ctx) {
    const Command* command = find(call.name);
    if (!command) return false;
    if (command->runs == Runs::at_once) {
        run_guarded(*command, call, reply, ctx);
        return true;
    }
    const auto no_thread = [&] { reply.reject("Команда " + call.name + " не запущена: системе не хватает потоков"); };
    if (command->runs == Runs::waiting) {
        // An installer runs as long as the user takes: the window and the other calls go on, and
        // installs follow one another as two calls in sequence would.
        if (!ctx.installs->post([command, call, reply, &ctx] { run_guarded(*command, call, reply, ctx); })) no_thread();
        return true;
    }
    // Under a process or thread limit the runtime may have no worker at all: nothing could run it.
    if (ctx.runtime().worker_count() == 0) {
        no_thread();
        return true;
    }
    // The task owns the call; it is started before any argument is read.
    auto task = [command, call, reply, &ctx] { run_guarded(*command, call, reply, ctx); };
    // Extractions and removals take their turn in the order of the calls, as they did on the main thread.
    if (command->runs == Runs::in_order) ctx.folder_changes->post(ctx.runtime(), std::move(task));
    else ctx.runtime().spawn(std::move(task));
    return true;
}

}  // namespace korvelin::ipc
