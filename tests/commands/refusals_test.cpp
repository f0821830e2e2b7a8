// What every product command refuses before it touches anything: a path that climbs or holds a
// NUL, and a FIFO where it expects a file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "commands/downloads/download.h"
#include "commands/folders/queries.h"
#include "commands/installs/portable.h"
#include "commands/installs/relocation.h"
#include "commands/installs/uninstall.h"
#include "support/fs_temp.h"
#include "support/fs_zip.h"
#include "support/http_harness.h"
#include "support/product_folders.h"

using namespace korvelin;
using korvelin::test::Products;
using korvelin::test::tree_of;
namespace fs = std::filesystem;

namespace {

// Runs a command that must answer although a FIFO stands where it expects a file. Should it wait
// on the FIFO instead, the test fails, and the FIFO is opened from the other end until the
// command's thread comes back, so that a fault fails the test rather than hanging the suite.
std::string answer_beside_fifo(const std::string& fifo, const std::function<std::string()>& command) {
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    std::thread worker([answer, command] { answer->set_value(command()); });
    const bool answered = future.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    worker.join();
    return answered ? future.get() : "<waited on the FIFO>";
}

}  // namespace

// A path that climbs with ".." or holds a NUL is refused by every command that removes, moves or
// writes into a folder, and as the archive that install_portable reads, before anything is
// touched (a NUL cut the path short at the system).
TEST_F(Products, PathsThatClimbOrHoldANulAreRefusedBeforeAnythingIsTouched) {
    const std::string docs = dir / "KORVELIN/docs";
    test::write_file(docs + "/keep.txt", "keep");
    test::write_file(dir / "Apps/X/app.exe", "app");
    test::write_zip(dir / "a.zip", {{"a.txt", "a"}});
    const std::string nul(1, '\0');
    const std::string bad_paths[] = {
        docs + nul + "/../../x",
        docs + nul + "x",
        docs + "/../docs",
        docs + "/sub/..",
        dir / "KORVELIN\\..\\KORVELIN\\docs",
    };
    const auto before = tree_of(dir.path());
    for (const auto& bad : bad_paths) {
        std::promise<commands::CommandResult> downloaded;
        commands::download_product(ctx, "p", "http://127.0.0.1:9/f.bin", bad, std::nullopt,
                                   [&](commands::CommandResult r) { downloaded.set_value(r); });
        auto download = downloaded.get_future();
        ASSERT_EQ(download.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const commands::CommandResult answers[] = {
            commands::uninstall_product(ctx, bad, "docs"),
            commands::relocate_dir(ctx, bad, dir / "moved"),
            commands::relocate_dir(ctx, dir / "Apps/X", bad),
            commands::move_exe_to_dir(ctx, bad, dir / "T"),
            commands::move_exe_to_dir(ctx, dir / "Apps/X/app.exe", bad),
            commands::install_portable(ctx, dir / "a.zip", bad),
            commands::install_portable(ctx, bad + "/a.zip", dir / "Apps/P"),
            download.get(),
        };
        for (const auto& r : answers) {
            EXPECT_FALSE(r.success) << r.message;
            EXPECT_EQ(r.message.rfind("Путь отклонён: ", 0), 0u) << r.message;
            EXPECT_NE(r.message.find("ничего не изменено"), std::string::npos) << r.message;
        }
        EXPECT_EQ(tree_of(dir.path()), before) << answers[0].message;
    }
    EXPECT_EQ(test::read_file(docs + "/keep.txt"), "keep");
}

TEST_F(Products, AFifoWhereAFileIsExpectedIsRefusedWithoutWaiting) {
    std::signal(SIGPIPE, SIG_IGN);  // a released writer of the FIFO must not end the test
    const std::string refusal = "это не обычный файл (канал, сокет или устройство)";
    test::LoopbackServer server;
    server.http().Get("/x.exe",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    server.start();
    test::NetHarness net;
    test::make_dirs(dir / "Desktop");
    test::write_zip(dir / "good.zip", {{"app.exe", "program"}});

    struct Case {
        const char* what;
        std::string fifo;
        std::function<std::string()> command;
        std::string answer;
    };
    const Case cases[] =
        {
            {"a program whose version is read", dir / "p/app.exe",
             [&] { return commands::get_installed_version(ctx, dir / "p", std::nullopt); }, ""},
            // uninstall_product reads its shortcuts through the same finder; no regular file, no shortcut.
            {"a shortcut", dir / "Desktop/prod.desktop",
             [&] { return commands::remove_desktop_shortcuts(ctx, "prod", std::nullopt).message; },
             "Ярлыков не найдено"},
            {"an archive", dir / "a.zip",
             [&] { return commands::install_portable(ctx, dir / "a.zip", dir / "a").message; },
             "Ошибка открытия архива: " + refusal},
            {"a file the archive extracts", dir / "g/app.exe",
             [&] { return commands::install_portable(ctx, dir / "good.zip", dir / "g").message; },
             "Ошибка создания файла " + dir / "g/app.exe: " + refusal},
            {"a download's file", dir / "dl/x.exe",
             [&] {
        const auto r = test::await_answer<commands::CommandResult>(
            [&](std::function<void(commands::CommandResult)> done) {
            commands::download_product(net.ctx, "p", server.url("/x.exe"), dir / "dl", std::nullopt, done);
            },
            std::chrono::seconds(30));
        return r ? r->message : "<no answer>";
             },
             "Ошибка создания файла: " + refusal},
    };
    for (const auto& c : cases) {
        test::make_dirs(fs::path(c.fifo).parent_path().string());
        ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0) << c.what;
        EXPECT_EQ(answer_beside_fifo(c.fifo, c.command), c.answer) << c.what;
    }
    net.pool.wait_idle();
}
