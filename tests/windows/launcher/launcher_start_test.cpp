// korvelin-launcher.exe as a user starts it, under Wine and Xvfb: its resources, a start without
// the WebView2 runtime, a second start that hands over, and the state written at the end.
//
// No WebView2 runtime can be installed here. The starts that are to get as far as the window
// run beside a stand-in loader that reports a runtime (and makes no environment), so the window
// shows its background only. Wine's limits: every process runs as one user, so the hand-over
// to another user's instance is not shown here (local_channel_test checks the peer SIDs).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/windows_test.h"

namespace korvelin {
namespace {

using namespace std::chrono_literals;
using wintest::TempDir;
using wintest::wide;

constexpr char kBanner[] = "INFO === КОРВЕЛИН VOLT-DECK лаунчер запущен (v3.0.0) ===";

std::string launcher_path() { return wintest::programs_folder() + "\\" KORVELIN_LAUNCHER; }

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Sleep(50);
    }
    return true;
}

// The launcher in a folder of its own: the executable, and the loader beside it when given.
struct Installed {
    TempDir dir;
    std::string exe;
    explicit Installed(const char* loader) {
        exe = dir / "korvelin-launcher.exe";
        EXPECT_TRUE(CopyFileW(wide(launcher_path()).c_str(), wide(exe).c_str(), FALSE));
        if (loader)
            EXPECT_TRUE(CopyFileW(wide(wintest::programs_folder() + "\\" + loader).c_str(),
                                  wide(dir / "WebView2Loader.dll").c_str(), FALSE));
    }
};

// A started launcher whose log and lock folders are the test's own.
class Started {
public:
    Started(const std::string& exe, const std::string& appdata, const std::string& local, const std::string& cwd,
            const std::string& args = "") {
        std::wstring line = L"\"" + wide(exe) + L"\"" + (args.empty() ? L"" : L" " + wide(args));
        std::wstring environment = environment_with({{L"APPDATA", wide(appdata)}, {L"LOCALAPPDATA", wide(local)}});
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                  environment.data(), wide(cwd).c_str(), &startup, &process_) != FALSE;
        EXPECT_TRUE(started_) << GetLastError();
    }
    ~Started() {
        if (!started_) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 10000);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    /// The exit code once it ended, none when it still runs after `limit`.
    std::optional<DWORD> exit_code(std::chrono::milliseconds limit = 60s) {
        if (!started_ || WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

    /// A visible top-level window of the process of the class given, waiting for it.
    HWND window(const wchar_t* window_class, std::chrono::milliseconds limit = 60s) {
        struct Search {
            DWORD pid;
            const wchar_t* window_class;
            HWND found;
        } search{process_.dwProcessId, window_class, nullptr};
        wait_until(
            [&] {
            EnumWindows(
                [](HWND w, LPARAM p) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(p);
                    DWORD pid = 0;
                    GetWindowThreadProcessId(w, &pid);
                    wchar_t name[64] = {};
                    GetClassNameW(w, name, 64);
                    if (pid == s->pid && IsWindowVisible(w) && std::wstring(name) == s->window_class) {
                        s->found = w;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
            },
            limit);
        return search.found;
    }

private:
    static std::wstring environment_with(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
        std::wstring block;
        wchar_t* strings = GetEnvironmentStringsW();
        for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
            const std::wstring text = entry;
            bool replaced = false;
            for (const auto& [name, value] : changes)
                if (_wcsnicmp(text.c_str(), (name + L"=").c_str(), name.size() + 1) == 0) replaced = true;
            if (!replaced) block += text + L'\0';
        }
        FreeEnvironmentStringsW(strings);
        for (const auto& [name, value] : changes) block += name + L"=" + value + L'\0';
        block += L'\0';
        return block;
    }

    bool started_ = false;
    PROCESS_INFORMATION process_{};
};

std::string roaming_state_file() {
    PWSTR roaming = nullptr;
    EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
    const std::string path = wintest::utf8(roaming) + "\\ru.korvelin.launcher\\.window-state.json";
    CoTaskMemFree(roaming);
    return path;
}

std::string version_string(const std::vector<char>& info, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return {};
    return wintest::utf8(std::wstring(value, length > 0 ? length - 1 : 0));
}

TEST(LauncherExe, CarriesItsVersionIconManifestAndLoader) {
    const std::wstring exe = wide(launcher_path());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeExW(FILE_VER_GET_NEUTRAL, exe.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoExW(FILE_VER_GET_NEUTRAL, exe.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 7));
    EXPECT_EQ(version_string(info, L"FileVersion"), "1.0.7.0");
    EXPECT_EQ(version_string(info, L"ProductVersion"), "1.0.7");
    EXPECT_EQ(version_string(info, L"CompanyName"), "korvelin");
    EXPECT_EQ(version_string(info, L"FileDescription"), "KORVELIN Launcher");
    EXPECT_EQ(version_string(info, L"ProductName"), "KORVELIN Launcher");

    HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(image);
    // The icon group: six images.
    HRSRC group = FindResourceW(image, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_TRUE(group);
    const auto* header = static_cast<const WORD*>(LockResource(LoadResource(image, group)));
    EXPECT_EQ(header[2], 6) << "images in the icon group";
    HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_TRUE(manifest);
    const std::string text(static_cast<const char*>(LockResource(LoadResource(image, manifest))),
                           SizeofResource(image, manifest));
    EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    FreeLibrary(image);

    // A GUI program: no console window.
    std::ifstream file(launcher_path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 0x200u);
    const auto pe = *reinterpret_cast<const LONG*>(bytes.data() + 0x3C);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + pe);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

    EXPECT_TRUE(wintest::path_exists(wintest::programs_folder() + "\\WebView2Loader.dll"));
}

// The SDK's own loader finds no runtime here (0x80070002); without a loader there is nothing to
// ask. Either way the user is told, in a message box, and the start ends with 101.
TEST(LauncherStart, WithoutTheRuntimeEndsWith101AfterTellingTheUser) {
    const struct {
        const char* name;
        const char* loader;
        const char* logged;
    } cases[] = {
        {"the SDK's loader, no runtime", "WebView2Loader.dll",
         "ERROR не удалось настроить приложение: не найдена среда выполнения Microsoft Edge WebView2 (0x80070002)"},
        {"no loader", nullptr, "ERROR не удалось настроить приложение: не удалось загрузить "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installed installed(c.loader);
        TempDir appdata, local;
        Started launcher(installed.exe, appdata.path(), local.path(), installed.dir.path());
        HWND box = launcher.window(L"#32770");
        ASSERT_TRUE(box) << "a message box";
        wchar_t title[64] = {};
        GetWindowTextW(box, title, 64);
        EXPECT_EQ(std::wstring(title), L"KORVELIN Launcher");
        // Its text names the runtime.
        std::wstring text;
        EnumChildWindows(
            box,
            [](HWND child, LPARAM p) -> BOOL {
                wchar_t piece[1024] = {};
                GetWindowTextW(child, piece, 1024);
                *reinterpret_cast<std::wstring*>(p) += piece;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&text));
        EXPECT_NE(text.find(L"WebView2"), std::wstring::npos);
        EXPECT_EQ(launcher.exit_code(500ms), std::nullopt) << "it waits for the user";
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(launcher.exit_code(), 101u);
        const auto lines = wintest::log_lines(appdata.path());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], kBanner);
        EXPECT_EQ(lines[1].rfind(c.logged, 0), 0u) << lines[1];
    }
}

// A second start hands over and ends with 0, before any window of its own; the first comes
// forward, from minimized too; closing it ends it with 0 and writes the state.
TEST(LauncherStart, ASecondStartHandsOverToTheFirstWhichComesForward) {
    const std::string state_file = roaming_state_file();
    wintest::remove_all(state_file);
    ASSERT_FALSE(wintest::path_exists("C:\\KORVELIN")) << "the fixed root must start absent";
    // The other tests of the prefix expect it absent too, however this one ends.
    struct RemoveRoot {
        ~RemoveRoot() { wintest::remove_all("C:\\KORVELIN"); }
    } remove_root;
    Installed installed(RUNTIME_PRESENT_LOADER);
    TempDir appdata, local, elsewhere;
    Started first(installed.exe, appdata.path(), local.path(), installed.dir.path());
    HWND window = first.window(L"KorvelinMainWindow");
    ASSERT_TRUE(window);
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title), L"KORVELIN // VOLT-DECK");

    // First behind a window of the test's own that has the foreground, then minimized: each
    // time the later start brings it forward.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(other);
    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "from minimized" : "from behind another window");
        if (minimized) {
            ShowWindow(window, SW_MINIMIZE);
            ASSERT_TRUE(wait_until([&] { return IsIconic(window) != FALSE; }, 10s));
            // Wine hears back from the X server about the minimize a little later; a restore
            // before that would be undone by it.
            Sleep(500);
        } else {
            SetForegroundWindow(other);
            ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == other; }, 10s));
        }
        // Another folder and arguments change nothing.
        Started second(installed.exe, appdata.path(), local.path(), elsewhere.path(), "--from-elsewhere \"a b\"");
        EXPECT_EQ(second.exit_code(), 0u);
        EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == window; }, 20s));
        EXPECT_TRUE(wait_until([&] { return !IsIconic(window) && IsWindowVisible(window); }, 20s));
    }
    DestroyWindow(other);
    const auto lines = wintest::log_lines(appdata.path());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kBanner), 3) << "a banner for every start";

    RECT frame{};
    GetWindowRect(window, &frame);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.exit_code(), 0u);
    const auto saved = wintest::read_file(state_file);
    ASSERT_TRUE(saved);
    const auto state = nlohmann::json::parse(*saved, nullptr, false);
    ASSERT_TRUE(state.contains("main")) << *saved;
    EXPECT_EQ(state["main"]["x"], frame.left);
    EXPECT_EQ(state["main"]["width"], frame.right - frame.left);
    EXPECT_EQ(state["main"]["maximized"], false);
    // The fixed root folder was made by the setup hook.
    EXPECT_TRUE(wintest::path_exists("C:\\KORVELIN"));
    wintest::remove_all(state_file);
}

}  // namespace
}  // namespace korvelin
