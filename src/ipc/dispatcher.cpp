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

// Where a command's body runs. The rule: nothing that can wait on the outside world (a
// process, the disk at length, the network) runs at_once, on the window's thread; such a body
// takes a runtime task, or the waiting lane when it waits for another program to end. What stays
// at_once is short and bounded: the window, one folder's listing or a few names looked up, one
// file's version header, a rename within a volume, a request handed to the network thread, an
// address handed to the browser. Starting a product is not: the system may ask the user first.
enum class Runs {
    at_once,    // on the calling thread, before dispatch_command returns
    on_worker,  // in a runtime task
    in_order,   // in a runtime task that waits for the earlier ones on Context::folder_changes
    waiting,    // on Context::installs, after the earlier ones: a body that waits for another program
};

std::string_view runs_name(Runs runs) {
    switch (runs) {
        case Runs::at_once: return "at_once";
        case Runs::on_worker: return "on_worker";
        case Runs::in_order: return "in_order";
        case Runs::waiting: return "waiting";
    }
    return "";
}

// One argument: the key the page names it by, whether it may be left out, and the reader of its value.
template <class T>
struct Argument {
    std::string_view key;
    bool optional;
    Result<T> (*read)(const Call& call, std::string_view key);
};

Argument<std::string> string(std::string_view key) { return {key, false, read_string}; }
Argument<std::optional<std::string>> optional_string(std::string_view key) { return {key, true, read_optional_string}; }
Argument<std::optional<std::vector<std::string>>> optional_string_list(std::string_view key) {
    return {key, true, read_optional_string_list};
}
Argument<std::optional<bool>> optional_bool(std::string_view key) { return {key, true, read_optional_bool}; }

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
    std::vector<ArgumentKey> arguments;  // as the page names them, in the order they are read
    Handler handle;                      // reads the arguments, then runs the body
};

// A body takes the context, the call, its answer channel and the arguments' values in their order.
template <class... T, class Body>
Command command(std::string_view name, Runs runs, Arguments<T...> arguments, Body body) {
    std::vector<ArgumentKey> keys;
    std::apply([&](const Argument<T>&... each) { (keys.push_back({each.key, each.optional}), ...); }, arguments.each);
    auto handle = [arguments, body](const Call& call, const Reply& reply, Context& ctx) {
        const auto read_all = [&](const Argument<T>&... each) {
            read_in_order(
                call, reply, [&](T&&... values) { body(ctx, call, reply, std::move(values)...); }, each...);
        };
        std::apply(read_all, arguments.each);
    };
    return {name, runs, std::move(keys), std::move(handle)};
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

// The body of a command whose answer is what the operation gives back.
template <auto operation>
auto answers() {
    return
        [](Context& ctx, const Call&, const Reply& reply, auto... values) { answer(reply, operation(ctx, values...)); };
}

// The body of a command that is answered null once the operation is done.
template <auto operation>
auto answers_null() {
    return [](Context& ctx, const Call&, const Reply& reply, auto... values) {
        operation(ctx, values...);
        answer_null(reply);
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

void open_url(Context& ctx, const std::string& url) { commands::open_url(ctx.open_address, url); }

void download_product(Context& ctx, const Call& call, const Reply& reply, std::string product_id, std::string url,
                      std::optional<std::string> target_dir, std::optional<std::string> event) {
    commands::download_product(
        ctx, std::move(product_id), std::move(url), std::move(target_dir), std::move(event),
        [reply](CommandResult r) { answer(reply, r); }, on_throw(call, reply));
}

void fetch_url(Context& ctx, const Call& call, const Reply& reply, std::string url) {
    commands::fetch_url(
        ctx, std::move(url), [reply](std::string json) { reply.resolve(std::move(json)); }, on_throw(call, reply));
}

// A failed probe rejects the call with its text.
void ping_host(Context& ctx, const Call&, const Reply& reply, std::optional<std::string> url) {
    commands::ping_host(ctx, std::move(url), [reply](Result<std::uint64_t> r) {
        if (r) answer(reply, r.value());
        else reply.reject(r.error());
    });
}

void send_feedback(Context& ctx, const Call& call, const Reply& reply, std::string kind, std::string version,
                   std::optional<std::string> message, std::optional<bool> with_diagnostics,
                   std::optional<std::string> name, std::optional<std::string> contact,
                   std::optional<std::string> subject) {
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
}

// Every command: its name, where it runs, its arguments and its body. Never destroyed: a worker
// may still be running a body while the process exits.
const std::vector<Command>& table() {
    // clang-format off
    static const auto& rows = *new std::vector<Command>{
        command("open_url",                 Runs::at_once,   args(string("url")),                                answers_null<open_url>()),
        command("close_window",             Runs::at_once,   args(),                                             on_window(commands::close_window)),
        command("minimize_window",          Runs::at_once,   args(),                                             on_window(commands::minimize_window)),
        command("toggle_maximize",          Runs::at_once,   args(),                                             on_window(commands::toggle_maximize)),
        command("download_product",         Runs::on_worker, args(string("productId"), string("url"),
                                                                  optional_string("targetDir"),
                                                                  optional_string("event")),                     download_product),
        command("install_product",          Runs::waiting,   args(optional_string("productId"),
                                                                  string("installerPath"),
                                                                  optional_string_list("args"),
                                                                  optional_bool("wait")),                        answers<commands::install_product>()),
        command("launch_product",           Runs::on_worker, args(optional_string("productId"), string("installDir"),
                                                                  optional_string("executable")),                answers<commands::launch_product>()),
        command("install_portable",         Runs::in_order,  args(string("archivePath"), string("installDir")),  answers<commands::install_portable>()),
        command("is_installed",             Runs::at_once,   args(string("installDir")),                         answers<commands::is_installed>()),
        command("get_installed_version",    Runs::at_once,   args(string("installDir"),
                                                                  optional_string("executable")),                answers<commands::get_installed_version>()),
        command("find_installed_exe",       Runs::at_once,   args(string("exeName")),                            answers<commands::find_installed_exe>()),
        command("downloads_dir_size",       Runs::on_worker, args(),                                             answers<commands::downloads_dir_size>()),
        command("relocate_dir",             Runs::at_once,   args(string("from"), string("to")),                 answers<commands::relocate_dir>()),
        command("move_exe_to_dir",          Runs::at_once,   args(string("exePath"), string("targetDir")),       answers<commands::move_exe_to_dir>()),
        command("uninstall_product",        Runs::in_order,  args(string("installDir"), string("productName")),  answers<commands::uninstall_product>()),
        command("remove_desktop_shortcuts", Runs::at_once,   args(string("productName"),
                                                                  optional_string("installDir")),                answers<commands::remove_desktop_shortcuts>()),
        command("track_click",              Runs::at_once,   args(string("id"), string("kind")),                 answers_null<commands::track_click>()),
        command("fetch_url",                Runs::on_worker, args(string("url")),                                fetch_url),
        command("ping_host",                Runs::on_worker, args(optional_string("url")),                       ping_host),
        command("send_feedback",            Runs::on_worker, args(string("kind"), string("version"),
                                                                  optional_string("message"),
                                                                  optional_bool("withDiagnostics"),
                                                                  optional_string("name"),
                                                                  optional_string("contact"),
                                                                  optional_string("subject")),                   send_feedback),
    };
    // clang-format on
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

std::vector<CommandShape> command_shapes() {
    std::vector<CommandShape> shapes;
    for (const auto& command : table()) shapes.push_back({command.name, runs_name(command.runs), command.arguments});
    return shapes;
}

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
