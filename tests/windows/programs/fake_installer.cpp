// Stands in for an installer: writes its arguments, one per line in UTF-8, to the file named by
// the variable KORVELIN_TEST_ARGS_FILE (when set), then exits with the code N of an argument
// "--exit=N", or 0. With "--wait-for=PATH" it first runs until that file exists (20 s at most).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    long code = 0;
    std::string lines;
    for (int i = 1; argv && i < argc; ++i) {
        if (std::wcsncmp(argv[i], L"--exit=", 7) == 0) code = std::wcstol(argv[i] + 7, nullptr, 10);
        if (std::wcsncmp(argv[i], L"--wait-for=", 11) == 0)
            for (int tick = 0; tick < 400 && GetFileAttributesW(argv[i] + 11) == INVALID_FILE_ATTRIBUTES; ++tick)
                Sleep(50);
        char buffer[4096];
        const int length = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, buffer, sizeof buffer, nullptr, nullptr);
        if (length > 0) lines.append(buffer, length - 1);
        lines.push_back('\n');
    }
    wchar_t target[1024];
    if (GetEnvironmentVariableW(L"KORVELIN_TEST_ARGS_FILE", target, 1024) > 0) {
        HANDLE file = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    ExitProcess(static_cast<UINT>(code));
}
