#include "ipc/dispatcher.h"

#include <array>
#include <exception>
#include <utility>

#include "commands/http/fetch.h"
#include "commands/http/ping.h"
#include "commands/product/download.h"
#include "commands/product/feedback.h"
#include "commands/product/install.h"
#include "commands/product/launch.h"
#include "commands/product/portable.h"
#include "commands/product/queries.h"
#include "commands/product/relocation.h"
#include "commands/product/tracking.h"
#include "commands/product/uninstall.h"
#include "commands/window.h"
#include "ipc/arguments.h"
#include "ipc/records.h"

namespace korvelin::ipc {

namespace {

using commands::Context;

enum class Command {
    open_url, close_window, minimize_window, toggle_maximize, download_product, install_product, launch_product,
    install_portable, is_installed, get_installed_version, find_installed_exe, downloads_dir_size, relocate_dir,
    move_exe_to_dir, uninstall_product, remove_desktop_shortcuts, track_click, fetch_url, ping_host, send_feedback,
};

struct Name {
    std::string_view text;
    Command command;
};

constexpr std::array<Name, 20> kNames{{
    {"open_url", Command::open_url},
    {"close_window", Command::close_window},
    {"minimize_window", Command::minimize_window},
    {"toggle_maximize", Command::toggle_maximize},
    {"download_product", Command::download_product},
    {"install_product", Command::install_product},
    {"launch_product", Command::launch_product},
    {"install_portable", Command::install_portable},
    {"is_installed", Command::is_installed},
    {"get_installed_version", Command::get_installed_version},
    {"find_installed_exe", Command::find_installed_exe},
    {"downloads_dir_size", Command::downloads_dir_size},
    {"relocate_dir", Command::relocate_dir},
    {"move_exe_to_dir", Command::move_exe_to_dir},
    {"uninstall_product", Command::uninstall_product},
    {"remove_desktop_shortcuts", Command::remove_desktop_shortcuts},
    {"track_click", Command::track_click},
    {"fetch_url", Command::fetch_url},
    {"ping_host", Command::ping_host},
    {"send_feedback", Command::send_feedback},
}};

constexpr std::size_t kShortest = 8;
constexpr std::size_t kLongest = 24;

std::optional<Command> match(std::string_view name) {
    // A name of a length no command has is turned down without any comparison.
    if (name.size() < kShortest || name.size() > kLongest) return std::nullopt;
    for (const auto& entry : kNames)
        if (entry.text.size() == name.size() && entry.text == name) return entry.command;
    return std::nullopt;
}

// Reads arguments in table order; the first error rejects the call and stops the reading.
#define READ(var, reader, key)                      \
    auto var##_read = reader(call, key);            \
    if (!var##_read) {                              \
        reply.reject(var##_read.error());           \
        return;                                     \
    }                                               \
    auto var = std::move(var##_read).value()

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

void run_sync(Command command, const Call& call, const Reply& reply, Context& ctx) {
    switch (command) {
        case Command::open_url: {
            READ(url, read_string, "url");
            commands::open_url(ctx.open_address, url);
            return answer_null(reply);
        }
        case Command::close_window:
        case Command::minimize_window:
        case Command::toggle_maximize: {
            if (!ctx.window) return reply.reject(kNoWindow);
            if (command == Command::close_window) commands::close_window(*ctx.window);
            if (command == Command::minimize_window) commands::minimize_window(*ctx.window);
            if (command == Command::toggle_maximize) commands::toggle_maximize(*ctx.window);
            return answer_null(reply);
        }
        case Command::install_product: {
            READ(product_id, read_optional_string, "productId");
            READ(installer_path, read_string, "installerPath");
            READ(args, read_optional_string_list, "args");
            READ(wait, read_optional_bool, "wait");
            return answer(reply, commands::install_product(ctx, product_id, installer_path, args, wait));
        }
        case Command::launch_product: {
            READ(product_id, read_optional_string, "productId");
            READ(install_dir, read_string, "installDir");
            READ(executable, read_optional_string, "executable");
            return answer(reply, commands::launch_product(ctx, product_id, install_dir, executable));
        }
        case Command::is_installed: {
            READ(install_dir, read_string, "installDir");
            return answer(reply, commands::is_installed(ctx, install_dir));
        }
        case Command::get_installed_version: {
            READ(install_dir, read_string, "installDir");
            READ(executable, read_optional_string, "executable");
            return answer(reply, commands::get_installed_version(ctx, install_dir, executable));
        }
        case Command::find_installed_exe: {
            READ(exe_name, read_string, "exeName");
            return answer(reply, commands::find_installed_exe(ctx, exe_name));
        }
        case Command::relocate_dir: {
            READ(from, read_string, "from");
            READ(to, read_string, "to");
            return answer(reply, commands::relocate_dir(ctx, from, to));
        }
        case Command::move_exe_to_dir: {
            READ(exe_path, read_string, "exePath");
            READ(target_dir, read_string, "targetDir");
            return answer(reply, commands::move_exe_to_dir(ctx, exe_path, target_dir));
        }
        case Command::remove_desktop_shortcuts: {
            READ(product_name, read_string, "productName");
            READ(install_dir, read_optional_string, "installDir");
            return answer(reply, commands::remove_desktop_shortcuts(ctx, product_name, install_dir));
        }
        case Command::track_click: {
            READ(id, read_string, "id");
            READ(kind, read_string, "kind");
            commands::track_click(ctx, id, kind);
            return answer_null(reply);
        }
        default:
            return;
    }
}

// Runs inside a runtime task: reads the arguments there, then starts the body.
void run_async(Command command, const Call& call, const Reply& reply, Context& ctx) {
    switch (command) {
        case Command::download_product: {
            READ(product_id, read_string, "productId");
            READ(url, read_string, "url");
            READ(target_dir, read_optional_string, "targetDir");
            READ(event, read_optional_string, "event");
            commands::download_product(ctx, std::move(product_id), std::move(url), std::move(target_dir),
                                       std::move(event), [reply](CommandResult r) { answer(reply, r); },
                                       on_throw(call, reply));
            return;
        }
        case Command::install_portable: {
            READ(archive_path, read_string, "archivePath");
            READ(install_dir, read_string, "installDir");
            return answer(reply, commands::install_portable(ctx, archive_path, install_dir));
        }
        case Command::downloads_dir_size:
            return answer(reply, commands::downloads_dir_size(ctx));
        case Command::uninstall_product: {
            READ(install_dir, read_string, "installDir");
            READ(product_name, read_string, "productName");
            return answer(reply, commands::uninstall_product(ctx, install_dir, product_name));
        }
        case Command::fetch_url: {
            READ(url, read_string, "url");
            commands::fetch_url(ctx, std::move(url), [reply](std::string json) { reply.resolve(std::move(json)); },
                                on_throw(call, reply));
            return;
        }
        case Command::ping_host: {
            READ(url, read_optional_string, "url");
            commands::ping_host(ctx, std::move(url), [reply](Result<std::uint64_t> r) {
                if (r) answer(reply, r.value());
                else reply.reject(r.error());
            });
            return;
        }
        case Command::send_feedback: {
            commands::FeedbackRequest request;
            READ(kind, read_string, "kind");
            READ(version, read_string, "version");
            READ(message, read_optional_string, "message");
            READ(with_diagnostics, read_optional_bool, "withDiagnostics");
            READ(name, read_optional_string, "name");
            READ(contact, read_optional_string, "contact");
            READ(subject, read_optional_string, "subject");
            request.kind = std::move(kind);
            request.version = std::move(version);
            request.message = std::move(message);
            request.with_diagnostics = with_diagnostics;
            request.name = std::move(name);
            request.contact = std::move(contact);
            request.subject = std::move(subject);
            commands::send_feedback(ctx, std::move(request), [reply](CommandResult r) { answer(reply, r); },
                                    on_throw(call, reply));
            return;
        }
        default:
            return;
    }
}

#undef READ

bool is_async(Command c) {
    return c == Command::download_product || c == Command::fetch_url || c == Command::ping_host ||
           c == Command::send_feedback || c == Command::install_portable || c == Command::downloads_dir_size ||
           c == Command::uninstall_product;
}

// A body that throws still answers its call (a later answer is then ignored), and the
// main loop or the worker goes on.
template <class Body>
void guarded(const Call& call, const Reply& reply, Body&& body) {
    try {
        body();
    } catch (...) {
        reply.reject(internal_error_text(call.name, std::current_exception()));
    }
}

}  // namespace

bool is_command_name(std::string_view name) { return match(name).has_value(); }

std::string unknown_command_text(std::string_view name) {
    return "command \"" + std::string(name) + "\" not found";
}

bool dispatch_command(const Call& call, const Reply& reply, Context& ctx) {
    const auto command = match(call.name);
    if (!command) return false;
    if (!is_async(*command)) {
        guarded(call, reply, [&] { run_sync(*command, call, reply, ctx); });
        return true;
    }
    // Under a process or thread limit the runtime may have no worker at all: nothing could run it.
    if (ctx.runtime().worker_count() == 0) {
        reply.reject("Команда " + call.name + " не запущена: системе не хватает потоков");
        return true;
    }
    // The task owns the call; it is started before any argument is read.
    auto task = [command = *command, call, reply, &ctx] {
        guarded(call, reply, [&] { run_async(command, call, reply, ctx); });
    };
    // Extractions and removals take their turn in the order of the calls, as they did on the main thread.
    if (*command == Command::install_portable || *command == Command::uninstall_product)
        ctx.folder_changes->post(ctx.runtime(), std::move(task));
    else ctx.runtime().spawn(std::move(task));
    return true;
}

}  // namespace korvelin::ipc
