// Commands called the way the page calls them (name, JSON arguments, one answer) on the fixed
// root C:\KORVELIN: a real download from a loopback server, the downloaded installer run to its
// exit code, a portable archive with Windows-shaped names, paths compared without case, and the
// product's removal with its shortcuts.
#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "ipc/dispatcher.h"
#include "support/dispatch_wait.h"
#include "support/fs_zip.h"
#include "support/http_harness.h"
#include "support/windows_test.h"

namespace korvelin {
namespace {

using nlohmann::json;

struct Answer {
    bool ok = false;
    std::string text;  // the JSON answer, or the rejection
};

class CommandCalls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(wintest::path_exists("C:\\KORVELIN")) << "the fixed root must start absent";
        wintest::clear_desktops();
        installer_ = *wintest::read_file(wintest::programs_folder() + "\\" FAKE_INSTALLER);
        auto& http = server_.http();
        http.Get("/files/setup.exe", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(installer_, "application/octet-stream");
        });
        http.Get("/files/tool.zip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(archive_, "application/zip");
        });
        server_.start();
        h_.ctx.vendor_origin = hub_.origin();
    }
    void TearDown() override {
        h_.pool.wait_idle();
        wintest::clear_desktops();
        wintest::remove_all("C:\\KORVELIN");
        SetEnvironmentVariableW(L"KORVELIN_TEST_ARGS_FILE", nullptr);
    }

    Answer call(const std::string& name, json args) {
        const auto dispatched = test::dispatch_and_wait(ipc::Call{name, std::move(args)}, h_.ctx);
        EXPECT_TRUE(dispatched.recognised) << name;
        if (!dispatched.answer.answered) return {false, "<no answer>"};
        return {dispatched.answer.ok, dispatched.answer.text};
    }
    /// The answer of a command that answers a CommandResult record.
    json result(const std::string& name, json args) {
        const auto a = call(name, std::move(args));
        EXPECT_TRUE(a.ok) << name << ": " << a.text;
        return a.ok ? json::parse(a.text) : json{};
    }
    static json record(bool success, const std::string& message) {
        return {{"success", success}, {"message", message}};
    }

    std::string installer_, archive_;
    test::HubServer hub_;
    test::LoopbackServer server_;
    test::NetHarness h_;
};

TEST_F(CommandCalls, DownloadedInstallerRunsToItsExitCode) {
    const auto downloaded = result("download_product",
                                   {{"productId", "editor"}, {"url", server_.url("/files/setup.exe")}});
    EXPECT_EQ(downloaded, record(true, "Скачан: C:\\KORVELIN\\downloads\\setup.exe"));
    const auto progress = h_.events.payloads("download-progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (json{{"product_id", "editor"},
                                     {"progress", 100.0},
                                     {"downloaded", installer_.size()},
                                     {"total", installer_.size()}}));
    EXPECT_EQ(*wintest::read_file("C:\\KORVELIN\\downloads\\setup.exe"), installer_);

    // The file name is compared without case on this drive: a second download replaces it.
    const auto again = result("download_product", {{"productId", "editor"},
                                                   {"url", server_.url("/files/setup.exe")},
                                                   {"targetDir", "c:\\korvelin\\DOWNLOADS\\"}});
    EXPECT_EQ(again, record(true, "Скачан: c:\\korvelin\\DOWNLOADS\\setup.exe"));

    const std::string installer = "C:\\KORVELIN\\downloads\\setup.exe";
    struct Case {
        json args;
        json answer;
    } cases[] = {
        {json::array({"--exit=0"}), record(true, "Установлено: " + installer)},
        {json::array({"--exit=1603"}), record(false, "Установщик завершился с кодом 1603: " + installer)},
        {json::array({"--exit=-1"}), record(false, "Установщик завершился с кодом 4294967295: " + installer)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(result("install_product",
                         {{"productId", "editor"}, {"installerPath", installer}, {"args", c.args}, {"wait", true}}),
                  c.answer)
            << c.args;

    // The hub heard of the two downloads and the one successful install, in the exact form.
    h_.pool.wait_idle();
    std::vector<std::string> bodies;
    for (const auto& post : hub_.wait_for(3)) bodies.push_back(post.raw_body);
    EXPECT_EQ(bodies, (std::vector<std::string>{"action=track&productId=editor&event=download",
                                                "action=track&productId=editor&event=download",
                                                "action=track&productId=editor&event=install"}));
}

// The waited installer runs on a thread of its own, with COM given to it for the shell's call:
// another call is answered before the installer ends.
TEST_F(CommandCalls, AWaitedInstallHoldsNoOtherCall) {
    wintest::TempDir dir;
    const std::string installer = dir / "setup.exe";
    wintest::write_file(installer, installer_);
    test::AwaitedReply install;
    const auto& installed = install.future;
    ASSERT_TRUE(ipc::dispatch_command(
        ipc::Call{
            "install_product",
            {{"installerPath", installer}, {"args", json::array({"--wait-for=" + dir / "gate"})}, {"wait", true}}},
        install.reply, h_.ctx));

    EXPECT_EQ(call("is_installed", {{"installDir", dir / "none"}}).text, "false");
    EXPECT_EQ(installed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "answered before the installer was let go";
    wintest::write_file(dir / "gate", "");
    ASSERT_EQ(installed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto a = installed.get();
    EXPECT_TRUE(a.ok) << a.text;
    EXPECT_EQ(json::parse(a.text), record(true, "Установлено: " + installer));
}

TEST_F(CommandCalls, PortableProductFromADownloadedArchive) {
    // The common root is the text before the first "/"; below it either separator splits.
    const std::string zip = h_.dir / "tool.zip";
    test::write_zip(zip, {{"Tool/", "", true},
                          {"Tool/Tool.exe", installer_},
                          {"Tool/uninstall.exe", installer_},
                          {"Tool/data\\levels\\one.dat", "1"},
                          {"Tool/readme.txt", "read me"}});
    archive_ = *wintest::read_file(zip);
    ASSERT_EQ(result("download_product", {{"productId", "tool"}, {"url", server_.url("/files/tool.zip")}}),
              record(true, "Скачан: C:\\KORVELIN\\downloads\\tool.zip"));

    EXPECT_EQ(result("install_portable",
                     {{"archivePath", "C:\\KORVELIN\\downloads\\tool.zip"}, {"installDir", "C:\\KORVELIN\\Tool"}}),
              record(true, "Распаковано файлов: 4 → C:\\KORVELIN\\Tool"));
    EXPECT_EQ(wintest::read_file("C:\\KORVELIN\\Tool\\readme.txt"), "read me");
    EXPECT_EQ(wintest::read_file("C:\\KORVELIN\\Tool\\data\\levels\\one.dat"), "1");

    // The drive finds names in any case; the commands' own path equality is by the text.
    EXPECT_EQ(call("is_installed", {{"installDir", "c:\\korvelin\\tool"}}).text, "true");
    EXPECT_EQ(result("relocate_dir", {{"from", "C:\\KORVELIN\\Tool"}, {"to", "c:/KORVELIN//Tool/"}}),
              record(true, "Перенос не требуется"));
    EXPECT_EQ(result("relocate_dir", {{"from", "C:\\KORVELIN\\Tool"}, {"to", "C:\\korvelin\\TOOL"}}),
              record(false, "Целевая папка уже существует: C:\\korvelin\\TOOL"));
    EXPECT_TRUE(wintest::path_exists("C:\\KORVELIN\\Tool\\Tool.exe"));

    // Removal takes the product's shortcuts first, then the folder.
    const auto shortcut = wintest::user_desktop() + "\\Tool.lnk";
    wintest::create_shortcut(shortcut, "C:\\KORVELIN\\Tool\\bin\\Tool.exe");
    const auto removed = result("uninstall_product", {{"installDir", "C:\\KORVELIN\\Tool"}, {"productName", "Tool"}});
    EXPECT_EQ(removed.at("success"), true) << removed;
    EXPECT_FALSE(wintest::path_exists(shortcut));
    EXPECT_FALSE(wintest::path_exists("C:\\KORVELIN\\Tool"));
}

// The system's own text for an error code, as FormatMessageW gives it.
std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", length);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return wintest::utf8(text);
}

TEST_F(CommandCalls, FoldersThatCannotBeMadeAnswerWindowsOwnError) {
    // A file stands where the fixed root must be.
    wintest::write_file("C:\\KORVELIN", "not a folder");
    struct Case {
        std::optional<std::string> target_dir;
        std::string prefix;
    } cases[] = {
        {std::nullopt, "Ошибка создания папки загрузок: "},
        {"C:\\KORVELIN\\Новая папка", "Ошибка создания папки установки: "},
    };
    for (const auto& c : cases) {
        json args = {{"productId", "editor"}, {"url", server_.url("/files/setup.exe")}};
        if (c.target_dir) args["targetDir"] = *c.target_dir;
        const auto answer = result("download_product", args);
        const std::string message = answer.value("message", "");
        EXPECT_EQ(answer.value("success", true), false) << message;
        const auto code_at = message.rfind(" (os error ");
        ASSERT_NE(code_at, std::string::npos) << message;
        const DWORD code = std::stoul(message.substr(code_at + 11));
        EXPECT_TRUE(code == ERROR_ALREADY_EXISTS || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) << message;
        EXPECT_EQ(message, c.prefix + system_text(code) + " (os error " + std::to_string(code) + ")");
    }
    EXPECT_EQ(wintest::read_file("C:\\KORVELIN"), "not a folder");

    // A folder name outside the ANSI code page is made as written.
    wintest::remove_all("C:\\KORVELIN");
    EXPECT_EQ(result("download_product", {{"productId", "editor"},
                                          {"url", server_.url("/files/setup.exe")},
                                          {"targetDir", "C:\\KORVELIN\\Новая папка"}}),
              record(true, "Скачан: C:\\KORVELIN\\Новая папка\\setup.exe"));
    EXPECT_TRUE(wintest::read_file("C:\\KORVELIN\\Новая папка\\setup.exe") == installer_);
}

TEST_F(CommandCalls, WrongArgumentsAreRejectedByName) {
    const auto a = call("download_product", {{"productId", "p"}});
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.text.find("url"), std::string::npos) << a.text;
}

}  // namespace
}  // namespace korvelin
