// The command runner korvelin-cmd.exe started as its own process with a wide command line:
// arguments outside the ANSI code page reach the command as typed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/fs_temp.h"
#include "support/fs_zip.h"
#include "support/windows_test.h"

namespace korvelin {
namespace {

using nlohmann::json;

// One argument quoted for the C runtime's splitting: backslashes double only before a quote.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

// The runner's exit code and everything it wrote to standard output, read until the pipe closed.
struct RunnerOutcome {
    DWORD exit_code = 0;
    std::string out;  // stdout
};

// Starts the runner with three quoted arguments: its own path, the command name, and the arguments
// as one JSON text. Standard output comes back through a pipe, while input and errors stay on the
// test's own handles.
RunnerOutcome run_runner(const std::string& command, const json& arguments) {
    const std::wstring program = wintest::wide(wintest::programs_folder() + "\\" KORVELIN_CMD);
    std::wstring line = quoted(program) + L" " + quoted(wintest::wide(command)) + L" " +
                        quoted(wintest::wide(arguments.dump()));

    // Both ends of the pipe are made inheritable, then the read end is made non-inheritable again,
    // so the child holds only the write end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    // The parent's copy of the write end is closed straight after the start. Once the child exits,
    // ReadFile then sees the end of the pipe. Without this, the read loop below would never end.
    CloseHandle(write_end);
    RunnerOutcome outcome;
    if (!started) {
        ADD_FAILURE() << "cannot start the runner: error " << GetLastError();
        CloseHandle(read_end);
        return outcome;
    }
    // Reading runs until the child closes its output. Waiting for the process comes only after
    // that, so a full pipe cannot hold up a child that is blocked writing to it.
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) outcome.out.append(buffer, got);
    CloseHandle(read_end);
    // The exit code is read even if the 60-second wait timed out. In that case the expectation has
    // already failed.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &outcome.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
}

// Both archive and install paths hold characters outside the ANSI code page: Cyrillic letters, and
// a no-break space (U+00A0). The runner must unpack the one-entry archive to exactly those folders
// and echo the folder unchanged in its JSON answer.
TEST(CommandRunner, ArgumentsOutsideTheAnsiCodePageArriveAsTyped) {
    test::TempDir scratch;
    const std::string zip = scratch / "one.zip";
    test::write_zip(zip, {{"readme.txt", "read me"}});
    const std::string archive = *wintest::read_file(zip);

    wintest::TempDir dir;  // its own name holds Cyrillic letters too
    struct Case {
        std::string archive, install_dir;
    } cases[] = {
        {dir / "нет.zip", dir / "нет"},
        {dir / "no\u00A0break.zip", dir / "Tool\u00A0X"},
    };
    for (const auto& c : cases) {
        wintest::write_file(c.archive, archive);
        const auto run = run_runner("install_portable", {{"archivePath", c.archive}, {"installDir", c.install_dir}});
        EXPECT_EQ(run.exit_code, 0u) << c.install_dir << ": " << run.out;
        // Parsing with exceptions turned off yields a discarded value for output that is not JSON.
        // The comparison then fails with the raw output shown, rather than throwing.
        EXPECT_EQ(json::parse(run.out, nullptr, false),
                  (json{{"success", true}, {"message", "Распаковано файлов: 1 → " + c.install_dir}}))
            << run.out;
        EXPECT_EQ(wintest::read_file(c.install_dir + "\\readme.txt"), "read me") << c.install_dir;
    }
}

}  // namespace
}  // namespace korvelin
