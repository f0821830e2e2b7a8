// The command interface as the page sees it: names, argument rules and rejections.

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commands/context.h"
#include "ipc/arguments.h"
#include "ipc/dispatcher.h"
#include "support/dispatch_wait.h"
#include "support/fs_temp.h"
#include "support/fs_zip.h"
#include "support/http_server.h"
#include "support/programs.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using korvelin::ipc::Call;
using korvelin::ipc::Reply;
using nlohmann::json;

namespace {

using Answer = korvelin::test::CallAnswer;
using Recorder = korvelin::test::AwaitedReply;

class Windowless : public ::testing::Test {
protected:
    korvelin::runtime::Runtime pool{2};
    korvelin::commands::Context ctx;
    std::vector<std::string> opened;
    void SetUp() override {
        ctx.env = korvelin::Env::with_vars({{"HOME", ::testing::TempDir()}});
        ctx.runtime = [this]() -> korvelin::runtime::Runtime& { return pool; };
        ctx.open_address = [this](const std::string& url) { opened.push_back(url); };
    }
    Answer call(const std::string& name, json args, bool raw = false) {
        return korvelin::test::dispatch_and_wait(Call{name, std::move(args), raw}, ctx, std::chrono::seconds(10))
            .answer;
    }
};

}  // namespace

TEST_F(Windowless, NamesAreMatchedExactlyAndCaseSensitively) {
    for (const char* name : {"Open_url", "OPEN_URL", "open_url ", "open", "", "plugin:app|version",
                             "remove_desktop_shortcutsX", "fetch-url"}) {
        Recorder r;
        EXPECT_FALSE(korvelin::ipc::dispatch_command(Call{name, json::object()}, r.reply, ctx)) << name;
        EXPECT_FALSE(r.reply.answered()) << name;
    }
    const std::vector<std::string> all = {"open_url",           "close_window",
                                          "minimize_window",    "toggle_maximize",
                                          "download_product",   "install_product",
                                          "launch_product",     "install_portable",
                                          "is_installed",       "get_installed_version",
                                          "find_installed_exe", "downloads_dir_size",
                                          "relocate_dir",       "move_exe_to_dir",
                                          "uninstall_product",  "remove_desktop_shortcuts",
                                          "track_click",        "fetch_url",
                                          "ping_host",          "send_feedback"};
    for (const auto& name : all) EXPECT_TRUE(korvelin::ipc::is_command_name(name)) << name;
}

TEST_F(Windowless, ArgumentErrorsNameTheKeyAndTheCommand) {
    struct Case {
        const char* command;
        json args;
        const char* key;
        const char* what;  // part of the text
    };
    const std::vector<Case> cases = {
        {"open_url", json::object(), "url", "missing"},
        {"open_url", {{"url", nullptr}}, "url", "null"},
        {"open_url", {{"url", 5}}, "url", "a number"},
        {"open_url", {{"url", true}}, "url", "a boolean"},
        {"open_url", json::array({"https://a"}), "url", "missing"},  // not an object: every key is absent
        {"open_url", "https://a", "url", "missing"},
        {"launch_product", {{"installDir", nullptr}}, "installDir", "null"},
        {"launch_product", {{"productId", 7}, {"installDir", "/x"}}, "productId", "a number"},
        {"launch_product", {{"installDir", "/x"}, {"executable", json::object()}}, "executable", "an object"},
        {"install_product", {{"installerPath", "/x"}, {"args", "a b"}}, "args", "a string"},
        {"install_product", {{"installerPath", "/x"}, {"args", json::array({"a", 1})}}, "args", "index 1"},
        {"install_product", {{"installerPath", "/x"}, {"wait", "yes"}}, "wait", "a string"},
        {"relocate_dir", {{"from", "/a"}}, "to", "missing"},
        {"uninstall_product", {{"productName", "x"}}, "installDir", "missing"},
        {"track_click", {{"id", "x"}, {"kind", 1}}, "kind", "a number"},
    };
    for (const auto& c : cases) {
        const auto a = call(c.command, c.args);
        ASSERT_TRUE(a.answered) << c.command;
        EXPECT_FALSE(a.ok) << c.command << " " << c.args.dump();
        EXPECT_NE(a.text.find(std::string("\"") + c.key + "\""), std::string::npos) << a.text;
        EXPECT_NE(a.text.find(std::string("\"") + c.command + "\""), std::string::npos) << a.text;
        EXPECT_NE(a.text.find(c.what), std::string::npos) << a.text;
    }
}

TEST_F(Windowless, OptionalValuesTakeAbsentAndNullAlikeAndExtraKeysAreIgnored) {
    // get_installed_version answers "" for a folder without a versioned executable.
    for (json args : {json{{"installDir", "/nonexistent/korvelin"}},
                      json{{"installDir", "/nonexistent/korvelin"}, {"executable", nullptr}},
                      json{{"installDir", "/nonexistent/korvelin"}, {"unknown", 1}}}) {
        const auto a = call("get_installed_version", args);
        ASSERT_TRUE(a.answered);
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.text, "\"\"");
    }
    const auto a = call("is_installed", {{"installDir", "/nonexistent/korvelin"}});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "false");
}

TEST_F(Windowless, RawPayloadIsAnErrorOfTheFirstArgument) {
    const auto a = call("relocate_dir", json::object(), /*raw=*/true);
    ASSERT_TRUE(a.answered);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.text.find("\"from\""), std::string::npos) << a.text;
    EXPECT_NE(a.text.find("raw"), std::string::npos) << a.text;
}

TEST_F(Windowless, AsyncCommandsReturnAtOnceAndRejectFromTheTask) {
    Recorder r;
    std::promise<void> gate;
    // Hold the only free workers so that the task cannot start before dispatch returns.
    korvelin::runtime::Runtime one{1};
    ctx.runtime = [&one]() -> korvelin::runtime::Runtime& { return one; };
    one.spawn([f = gate.get_future().share()] { f.wait(); });
    EXPECT_TRUE(korvelin::ipc::dispatch_command(Call{"download_product", {{"productId", "p"}}}, r.reply, ctx));
    EXPECT_FALSE(r.reply.answered());  // nothing read yet
    gate.set_value();
    const auto a = r.get();
    ASSERT_TRUE(a.answered);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.text.find("\"url\""), std::string::npos) << a.text;
    EXPECT_NE(a.text.find("\"download_product\""), std::string::npos) << a.text;
    one.wait_idle();
}

TEST_F(Windowless, BodiesThatCanWaitOnTheOutsideWorldLeaveTheCallingThread) {
    // Each call is turned down by its first argument, which its body reads wherever it runs:
    // no program, transfer or folder is touched, and the thread of the answer is where it ran.
    const std::vector<std::pair<std::string, json>> cases = {
        {"launch_product", json::object()},     // starts a program, which may ask the user first
        {"install_product", json::object()},    // may wait for an installer
        {"install_portable", json::object()},   // extracts an archive
        {"uninstall_product", json::object()},  // removes a folder
        {"download_product", json::object()},   // the network
        {"fetch_url", json::object()},          // the network
        {"ping_host", {{"url", 5}}},            // the network
        {"send_feedback", json::object()},      // the network
    };
    for (const auto& [name, args] : cases) {
        std::promise<std::thread::id> answered_on;
        auto thread = answered_on.get_future();
        Reply reply([&answered_on](bool, std::string) { answered_on.set_value(std::this_thread::get_id()); });
        ASSERT_TRUE(korvelin::ipc::dispatch_command(Call{name, args}, reply, ctx)) << name;
        ASSERT_EQ(thread.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
        EXPECT_NE(thread.get(), std::this_thread::get_id()) << name;
    }
}

TEST_F(Windowless, ABodyThatThrowsIsRejectedAndTheNextCallIsServed) {
    // A failure that escapes a body: the opener on the main thread, the environment in a task.
    ctx.open_address = [](const std::string&) -> void { throw std::runtime_error("opener broke"); };
    ctx.env.lookup = [](const std::string&) -> std::optional<std::string> { throw std::runtime_error("env broke"); };
    const std::vector<std::pair<std::string, json>> cases = {
        {"open_url", {{"url", "https://x"}}},  // sync
        {"ping_host", json::object()},         // async: reads VITE_CONTENT_URL
    };
    for (const auto& [name, args] : cases) {
        const auto a = call(name, args);
        ASSERT_TRUE(a.answered) << name;
        EXPECT_FALSE(a.ok) << name;
        EXPECT_NE(a.text.find(name), std::string::npos) << a.text;
        EXPECT_NE(a.text.find("broke"), std::string::npos) << a.text;
    }
    // Both the main thread and the workers go on serving calls.
    EXPECT_EQ(call("is_installed", {{"installDir", "/nonexistent-korvelin"}}).text, "false");
    const auto rejected = call("fetch_url", json::object());
    ASSERT_TRUE(rejected.answered);
    EXPECT_NE(rejected.text.find("\"url\""), std::string::npos) << rejected.text;
}

TEST_F(Windowless, AStepThatThrowsAfterTheNetworkAnsweredStillAnswersTheCall) {
    korvelin::test::LoopbackServer server;
    server.http().Get("/catalog.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.http().Get("/pkg.exe", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(4096, 'p'), "application/octet-stream");
    });
    server.http().Post("/hub/api.php", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    server.start();
    korvelin::test::TempDir target;
    ctx.vendor_origin = server.origin();
    // As when the answer's memory cannot be had.
    ctx.continuation_hook = [] { throw std::bad_alloc(); };
    const std::vector<std::pair<std::string, json>> cases = {
        {"fetch_url", {{"url", server.url("/catalog.json")}}},
        {"send_feedback", {{"kind", "report"}, {"version", "1"}, {"withDiagnostics", false}}},
        {"download_product",
         {{"productId", "launcher"}, {"url", server.url("/pkg.exe")}, {"targetDir", target.path()}}},
    };
    for (const auto& [name, args] : cases) {
        const auto a = call(name, args);
        if (!a.answered) {
            ADD_FAILURE() << name << " was never answered";
            continue;
        }
        EXPECT_FALSE(a.ok) << name;
        EXPECT_EQ(a.text, "Внутренняя ошибка команды " + name + ": std::bad_alloc");
    }
    pool.wait_idle();  // and nothing is left holding the runtime
}

TEST_F(Windowless, OpenUrlHandsOnlyWebAddressesToTheOpener) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://korvelin.example/a b", true},  // blank passed unchanged
        {"http://", true},                       // the bare prefix
        {"http://x", true},
        {"HTTPS://korvelin.example", false},
        {"ftp://x", false},
        {"mailto:a@b", false},
        {"korvelin.example", false},
        {"http:/x", false},
        {"https:/", false},
        {"", false},
        {" https://x", false},
        {std::string("https://x/a\0b", 13), false},  // the shell would open https://x/a
        {std::string("https://x\0", 10), false},
    };
    for (const auto& [url, handed] : cases) {
        opened.clear();
        const auto a = call("open_url", {{"url", url}});
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.text, "null");
        EXPECT_EQ(opened.size(), handed ? 1u : 0u) << url;
        if (handed && !opened.empty()) {
            EXPECT_EQ(opened.front(), url);
        }
    }
}

// The table the page's test reads too: every address the page sends is opened as it is.
TEST_F(Windowless, OpenUrlOpensEveryAddressThePageSendsUnchanged) {
    const std::string here = __FILE__;
    std::ifstream file(here.substr(0, here.rfind('/')) + "/../data/web_addresses.json");
    ASSERT_TRUE(file) << "tests/data/web_addresses.json";
    const json table = json::parse(file);
    std::size_t sent = 0;
    for (const auto& row : table) {
        const auto text = row.at("text").get<std::string>();
        opened.clear();
        call("open_url", {{"url", text}});
        // A text the page would not send as it is never opens with a NUL in it.
        if (text.find('\0') != std::string::npos) {
            EXPECT_TRUE(opened.empty()) << text;
        }
        if (row.at("sent").is_null()) continue;
        const auto address = row.at("sent").get<std::string>();
        opened.clear();
        const auto a = call("open_url", {{"url", address}});
        EXPECT_EQ(a.text, "null");
        EXPECT_EQ(opened, std::vector<std::string>{address}) << text;
        ++sent;
    }
    EXPECT_GT(sent, 0u);
}

namespace {

struct RecordingWindow : korvelin::commands::WindowControls {
    std::vector<std::string> calls;
    std::optional<bool> maximized = false;
    void close() override { calls.push_back("close"); }
    void minimize() override { calls.push_back("minimize"); }
    void maximize() override {
        calls.push_back("maximize");
        maximized = true;
    }
    void unmaximize() override {
        calls.push_back("unmaximize");
        maximized = false;
    }
    std::optional<bool> is_maximized() override { return maximized; }
};

}  // namespace

TEST_F(Windowless, WindowCommandsNeedTheCallingWindow) {
    for (const char* name : {"close_window", "minimize_window", "toggle_maximize"}) {
        const auto a = call(name, json::object());
        ASSERT_TRUE(a.answered);
        EXPECT_FALSE(a.ok) << name;
    }
    RecordingWindow window;
    ctx.window = &window;
    EXPECT_EQ(call("toggle_maximize", json::object()).text, "null");
    EXPECT_EQ(call("toggle_maximize", json::object()).text, "null");
    window.maximized.reset();  // the question fails: maximize
    call("toggle_maximize", json::object());
    call("minimize_window", json::object());
    call("close_window", json::object());
    EXPECT_EQ(window.calls, (std::vector<std::string>{"maximize", "unmaximize", "maximize", "minimize", "close"}));
}

namespace {

// An archive held under a write lease: the extraction, its folder made, stops in the archive's
// opening until the lease is let go. Let go at the latest after a few seconds, so that a command
// that holds the caller's thread cannot hang the test.
class StalledArchive {
public:
    explicit StalledArchive(const std::string& path) {
        std::signal(SIGIO, SIG_IGN);  // how the system tells the holder that an open waits
        fd_ = ::open(path.c_str(), O_RDWR);
        if (fd_ < 0 || ::fcntl(fd_, F_SETLEASE, F_WRLCK) != 0) ADD_FAILURE() << "no lease on " << path;
        releaser_ = std::thread([this, go = go_.get_future()] {
            go.wait_for(std::chrono::seconds(5));
            ::fcntl(fd_, F_SETLEASE, F_UNLCK);
            ::close(fd_);
        });
    }
    ~StalledArchive() { release(); }
    /// Lets the extraction go on.
    void release() {
        if (releaser_.joinable()) {
            go_.set_value();
            releaser_.join();
        }
    }

private:
    int fd_ = -1;
    std::promise<void> go_;
    std::thread releaser_;
};

}  // namespace

TEST_F(Windowless, OtherCallsAreAnsweredWhileAnExtractionRuns) {
    korvelin::test::TempDir dir;
    ctx.env = korvelin::Env::with_vars({{"HOME", dir.path()}});
    korvelin::test::write_zip(dir / "p.zip", {{"a.txt", "first"}, {"b.txt", "b"}});
    korvelin::test::make_dirs(dir / "p");
    StalledArchive stalled(dir / "p.zip");

    Recorder install;
    ASSERT_TRUE(korvelin::ipc::dispatch_command(
        Call{"install_portable", {{"archivePath", dir / "p.zip"}, {"installDir", dir / "p"}}}, install.reply, ctx));
    // A query on the calling thread and one on the runtime both answer while the entry waits.
    EXPECT_EQ(call("is_installed", {{"installDir", dir / "p"}}).text, "false");
    EXPECT_EQ(call("downloads_dir_size", json::object()).text, "0");
    EXPECT_FALSE(install.reply.answered());

    stalled.release();
    const auto a = install.get();
    EXPECT_TRUE(a.ok);
    EXPECT_NE(a.text.find("Распаковано файлов: 2"), std::string::npos) << a.text;
    EXPECT_EQ(korvelin::test::read_file(dir / "p/a.txt"), "first");
    EXPECT_EQ(korvelin::test::read_file(dir / "p/b.txt"), "b");
}

TEST_F(Windowless, ExtractionsRunOneAfterAnotherInCallOrder) {
    korvelin::test::TempDir dir;
    ctx.env = korvelin::Env::with_vars({{"HOME", dir.path()}});
    korvelin::test::write_zip(dir / "old.zip", {{"a.txt", "old"}, {"b.txt", "old"}});
    korvelin::test::write_zip(dir / "new.zip", {{"b.txt", "new"}});
    korvelin::test::make_dirs(dir / "p");
    StalledArchive stalled(dir / "old.zip");

    Recorder first, second;
    const json into = dir / "p";
    ASSERT_TRUE(korvelin::ipc::dispatch_command(
        Call{"install_portable", {{"archivePath", dir / "old.zip"}, {"installDir", into}}}, first.reply, ctx));
    ASSERT_TRUE(korvelin::ipc::dispatch_command(
        Call{"install_portable", {{"archivePath", dir / "new.zip"}, {"installDir", into}}}, second.reply, ctx));
    // The second waits for its turn without taking the pool's other worker.
    EXPECT_EQ(call("downloads_dir_size", json::object()).text, "0");
    EXPECT_EQ(second.future.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

    stalled.release();
    EXPECT_TRUE(first.get().ok);
    EXPECT_TRUE(second.get().ok);
    EXPECT_EQ(korvelin::test::read_file(dir / "p/b.txt"), "new");  // as two calls in sequence leave it
}

TEST_F(Windowless, UninstallRemovesOnAWorkerWhileOtherCallsAreAnswered) {
    korvelin::test::TempDir dir;
    ctx.env = korvelin::Env::with_vars({{"HOME", dir.path()}, {"XDG_DESKTOP_DIR", dir / "Desktop"}});
    const std::string product = dir / "KORVELIN/p";
    korvelin::test::write_file(product + "/app.exe", "x");
    // The removal waits here until the test lets it go (at the latest after a few seconds, so
    // that a removal on the calling thread cannot hang the test).
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    ctx.before_folder_removal = [gate] { gate.wait_for(std::chrono::seconds(5)); };

    Recorder removal;
    ASSERT_TRUE(korvelin::ipc::dispatch_command(
        Call{"uninstall_product", {{"installDir", product}, {"productName", ""}}}, removal.reply, ctx));
    EXPECT_FALSE(removal.reply.answered());
    EXPECT_EQ(call("is_installed", {{"installDir", product}}).text, "true");
    go.set_value();
    const auto a = removal.get();
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(json::parse(a.text), (json{{"success", true}, {"message", "Удалено:\n" + product}}));
    EXPECT_FALSE(korvelin::test::path_exists(product));
}

TEST_F(Windowless, AnUninstallWaitsForAnEarlierExtractionIntoItsFolder) {
    korvelin::test::TempDir dir;
    ctx.env = korvelin::Env::with_vars({{"HOME", dir.path()}, {"XDG_DESKTOP_DIR", dir / "Desktop"}});
    korvelin::test::write_zip(dir / "p.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    korvelin::test::make_dirs(dir / "p");
    StalledArchive stalled(dir / "p.zip");

    Recorder install, removal;
    ASSERT_TRUE(korvelin::ipc::dispatch_command(
        Call{"install_portable", {{"archivePath", dir / "p.zip"}, {"installDir", dir / "p"}}}, install.reply, ctx));
    ASSERT_TRUE(korvelin::ipc::dispatch_command(
        Call{"uninstall_product", {{"installDir", dir / "p"}, {"productName", ""}}}, removal.reply, ctx));
    EXPECT_EQ(removal.future.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

    stalled.release();
    EXPECT_TRUE(install.get().ok);
    const auto removed = removal.get();
    EXPECT_EQ(json::parse(removed.text), (json{{"success", true}, {"message", "Удалено:\n" + dir / "p"}}));
    EXPECT_FALSE(korvelin::test::path_exists(dir / "p"));
}

// A waited installer runs as long as the user takes. Meanwhile the calling thread (the window's,
// in the launcher) is free: other calls are answered and its main loop turns; a second waited
// install follows the first as two calls in sequence would. Each installer here runs until the
// test opens its gate (at the latest for 20 s, so that a wait on the calling thread cannot hang
// the test).
TEST_F(Windowless, AWaitedInstallAnswersWhenItsInstallerEndsAndHoldsNothingMeanwhile) {
    korvelin::test::TempDir dir;
    ctx.env = korvelin::Env::with_vars({{"HOME", dir.path()}, {"XDG_STATE_HOME", dir / "state"}});
    const std::string order = dir / "order";
    const std::string installer = korvelin::test::script(
        dir, "setup.exe",
        "echo \"start $1\" >> '" + order + "'\ni=0\nwhile [ ! -f '" + dir / "gate" +
            "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\necho \"end $1\" >> '" + order + "'");
    const auto lines = [&] { return korvelin::test::path_exists(order) ? korvelin::test::read_file(order) : ""; };

    Recorder first, second;
    for (const auto& [recorder, n] : {std::pair<Recorder*, const char*>{&first, "1"}, {&second, "2"}}) {
        ASSERT_TRUE(korvelin::ipc::dispatch_command(
            Call{"install_product", {{"installerPath", installer}, {"args", json::array({n})}, {"wait", true}}},
            recorder->reply, ctx));
    }
    for (int i = 0; i < 1000 && lines().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // The installer runs: the calling thread answers another call and its main loop turns.
    EXPECT_EQ(call("is_installed", {{"installDir", dir / "none"}}).text, "false");
    int ticks = 0;
    const guint timer = g_timeout_add(
        10, [](gpointer count) { return ++*static_cast<int*>(count) < 3 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; },
        &ticks);
    for (int i = 0; i < 1000 && ticks < 3; ++i) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(ticks, 3);
    if (ticks < 3) g_source_remove(timer);
    EXPECT_EQ(lines(), "start 1\n") << "answered only after the installer ended, or the second did not wait";
    EXPECT_FALSE(first.reply.answered());
    EXPECT_FALSE(second.reply.answered());

    korvelin::test::write_file(dir / "gate", "");
    const json installed = {{"success", true}, {"message", "Установлено: " + installer}};
    for (auto* recorder : {&first, &second}) {
        const auto a = recorder->get();
        EXPECT_TRUE(a.ok) << a.text;
        EXPECT_EQ(json::parse(a.text.empty() ? "null" : a.text), installed);
    }
    EXPECT_EQ(lines(), "start 1\nend 1\nstart 2\nend 2\n");
}
