// Installers and products started through the Windows shell: exit codes, waiting, the shell's
// own refusals, and what install_product and launch_product answer, log and track.
#include <gtest/gtest.h>

#include "commands/installs/install.h"
#include "commands/installs/launch.h"
#include "platform/process.h"
#include "support/http_harness.h"
#include "support/windows_test.h"

namespace korvelin {
namespace {

using wintest::TempDir;

// Each test gets a copy of the fake installer in its own temporary folder. The environment
// variable names the file where that program writes the arguments it received, and TearDown clears
// the variable. Tracking posts go to hub_.
class Installers : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_.vendor_origin = hub_.origin();
        installer_ = folder_ / "setup.exe";
        // With FALSE the copy overwrites any existing file.
        CopyFileW(wintest::wide(wintest::programs_folder() + "\\" FAKE_INSTALLER).c_str(),
                  wintest::wide(installer_).c_str(), FALSE);
        SetEnvironmentVariableW(L"KORVELIN_TEST_ARGS_FILE", wintest::wide(folder_ / "args.txt").c_str());
    }
    void TearDown() override { SetEnvironmentVariableW(L"KORVELIN_TEST_ARGS_FILE", nullptr); }

    // The product defaults to "editor"; std::nullopt calls install_product with no product at all.
    commands::CommandResult install(std::vector<std::string> args, std::optional<bool> wait,
                                    std::optional<std::string> product = "editor") {
        return commands::install_product(ctx_, product, installer_, std::move(args), wait);
    }

    /// The tracking posts that reached the hub, as (product, event).
    std::vector<std::pair<std::string, std::string>> tracked() {
        // Tracking posts are sent in the background, so the runtime is drained before the hub's
        // posts are read.
        ctx_.runtime().wait_idle();
        std::vector<std::pair<std::string, std::string>> events;
        for (const auto& post : hub_.posts()) events.emplace_back(post.field("productId"), post.field("event"));
        return events;
    }

    test::HubServer hub_;
    TempDir folder_;
    TempDir appdata_;
    commands::Context ctx_ = wintest::context_with_appdata(appdata_.path());
    std::string installer_;
};

// An exit code of -1 is reported as the unsigned DWORD 4294967295. Each install writes two log
// lines: the start, then completion or the error.
TEST_F(Installers, ExitCodesDecideTheAnswer) {
    struct Case {
        const char* exit_argument;
        bool success;
        std::string message;
    } cases[] = {
        {"--exit=0", true, "Установлено: "},
        {"--exit=1603", false, "Установщик завершился с кодом 1603: "},
        {"--exit=-1", false, "Установщик завершился с кодом 4294967295: "},
    };
    for (const auto& c : cases) {
        const auto result = install({c.exit_argument}, true);
        EXPECT_EQ(result.success, c.success) << c.exit_argument;
        EXPECT_EQ(result.message, c.message + installer_) << c.exit_argument;
    }
    const auto lines = wintest::log_lines(appdata_.path());
    // Six lines for three cases; the start lines of the failing cases, at 2 and 4, are not
    // checked.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "INFO Установка: " + installer_ + " (product=editor, тихая=true, args=[\"--exit=0\"])");
    EXPECT_EQ(lines[1], "INFO Установка завершена: " + installer_);
    EXPECT_EQ(lines[3], "ERROR Установка не удалась: Установщик завершился с кодом 1603: " + installer_);
    EXPECT_EQ(lines[5], "ERROR Установка не удалась: Установщик завершился с кодом 4294967295: " + installer_);
    // Only the successful install is tracked.
    EXPECT_EQ(tracked(), (std::vector<std::pair<std::string, std::string>>{{"editor", "install"}}));
}

TEST_F(Installers, EachArgumentReachesTheProgramWhole) {
    // The program splits its line with CommandLineToArgvW and writes one argument a line.
    const std::vector<std::string> cases[] = {
        {"/S", "/D=C:\\Games\\My Games"},
        {},
        {"", "a\"b", "C:\\My Path\\", "\\\\server\\share", "tab\there"},
        {"a\\\\\"b c", "\"\"", "ю я"},
    };
    // The file must hold exactly the given arguments, one per line, including an empty argument as
    // an empty line. With no arguments it must be empty.
    for (const auto& args : cases) {
        const auto result = install(args, true);
        EXPECT_TRUE(result.success) << result.message;
        std::string lines;
        for (const auto& arg : args) lines += arg + "\n";
        // On failure, the command line that was built is printed to show how it was joined.
        EXPECT_EQ(wintest::read_file(folder_ / "args.txt"), lines) << platform::join_command_line(args);
    }
}

// Without waiting, success means only that the program started, so --exit=1603 does not matter.
// With no product the log shows "product=?" and тихая=false.
TEST_F(Installers, WithoutWaitingTheStartIsTheAnswer) {
    const auto result = install({"/S", "/R", "/UPDATE", "--exit=1603"}, std::nullopt, std::nullopt);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, "Запущено: " + installer_);
    const auto lines = wintest::log_lines(appdata_.path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO Установка: " + installer_ +
                            " (product=?, тихая=false, args=[\"/S\", \"/R\", \"/UPDATE\", \"--exit=1603\"])");
    EXPECT_EQ(lines[1], "INFO Установка завершена: " + installer_);
}

// Code 31 is the shell's answer for a file type with no associated program. A missing file is
// refused by shell_open itself with the file-not-found code. install_product reports an absent
// installer as "not found" with its own log line.
TEST_F(Installers, TheShellsRefusalCarriesItsCode) {
    // A file type that no program is associated with.
    const std::string document = folder_ / "notes.korvelin-unassociated";
    wintest::write_file(document, "x");
    installer_ = document;
    const auto refused = install({}, true);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, "Ошибка запуска (ShellExecute код 31): " + document);
    EXPECT_EQ(wintest::log_lines(appdata_.path()).back(),
              "ERROR Установка не удалась: Ошибка запуска (ShellExecute код 31): " + document);

    const auto missing = platform::shell_open(folder_ / "missing.exe", "", false);
    EXPECT_EQ(missing.state, platform::ShellOutcome::State::refused);
    EXPECT_EQ(missing.shell_code, platform::kShellFileNotFound);

    installer_ = folder_ / "absent.exe";
    const auto absent = install({}, true);
    EXPECT_EQ(absent.message, "Установщик не найден: " + installer_);
    EXPECT_EQ(wintest::log_lines(appdata_.path()).back(), "ERROR Установка: установщик не найден: " + installer_);
}

// With no executable given, the search picks Editor.exe from the four copies and passes over the
// setup and uninstall programs. Only the successful launch is tracked; the missing named
// executable only logs an error.
TEST_F(Installers, LaunchStartsTheProductWithoutWaiting) {
    TempDir product;
    for (const char* name : {"setup.exe", "uninstall.exe", "uninst.exe", "Editor.exe"})
        CopyFileW(wintest::wide(installer_).c_str(), wintest::wide(product / name).c_str(), FALSE);
    const auto started = commands::launch_product(ctx_, std::string("editor"), product.path(), std::nullopt);
    EXPECT_TRUE(started.success);
    EXPECT_EQ(started.message, "Запущено: " + (product / "Editor.exe"));

    const auto named = commands::launch_product(ctx_, std::string("editor"), product.path(),
                                                std::string("bin\\app.exe"));
    EXPECT_EQ(named.message, "Исполняемый файл не найден: " + (product / "bin\\app.exe"));

    const auto lines = wintest::log_lines(appdata_.path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO Запуск (авто-поиск): " + (product / "Editor.exe") + " (product=editor)");
    EXPECT_EQ(lines[1], "ERROR Запуск: exe не найден: " + (product / "bin\\app.exe"));
    EXPECT_EQ(tracked(), (std::vector<std::pair<std::string, std::string>>{{"editor", "launch"}}));
}

// The catalog's executable lies inside the product: the installer beside the product folder,
// reached by any of these, is neither started nor taken for the product.
TEST_F(Installers, LaunchStartsNothingOutsideTheProduct) {
    TempDir product;
    const std::string outside = installer_;  // exists, and records its arguments when it runs
    // Dropping the first two characters removes the drive letter and colon, which leaves a path
    // from the drive's root.
    const std::string without_drive = outside.substr(2);
    // Both temporary folders lie in one folder: from the product, "..\\<installer's folder>\\setup.exe".
    const std::string folder = folder_.path();
    // For example, if folder_ is ...\Temp\abc, the relative path becomes ..\abc\setup.exe.
    const std::string beside = "..\\" + folder.substr(folder.find_last_of('\\') + 1) + "\\setup.exe";
    // The installer is reached in each of these ways: absolute, driveless, a lower-case drive,
    // drive-relative, plainly relative, through sub\.., and with a forward slash first. Every one
    // must be answered as not found.
    for (const std::string& executable :
         {outside, without_drive, "c:" + without_drive, "C:" + beside, beside, "sub\\..\\" + beside, "../" + beside}) {
        const auto r = commands::launch_product(ctx_, std::string("editor"), product.path(), executable);
        EXPECT_FALSE(r.success) << executable;
        EXPECT_EQ(r.message.rfind("Исполняемый файл не найден: ", 0), 0u) << r.message;
    }
    // The fake installer writes this file whenever it runs, so its absence shows that nothing was
    // started.
    EXPECT_FALSE(wintest::path_exists(folder_ / "args.txt")) << "a program outside the product was started";
}

}  // namespace
}  // namespace korvelin
