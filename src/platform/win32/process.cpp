#include "platform/process.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/win32/wide_text.h"

namespace korvelin::platform {

static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the shell request of a 64-bit process");

ShellOutcome shell_open(const std::string& file, const std::string& parameters, bool wait) {
    const std::wstring wide_file = win32::to_wide(file);
    const std::wstring wide_parameters = win32::to_wide(parameters);
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    // The process handle comes back, and the shell shows no error dialog of its own.
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    request.hwnd = nullptr;
    request.lpVerb = nullptr;
    request.lpFile = wide_file.c_str();
    request.lpParameters = parameters.empty() ? nullptr : wide_parameters.c_str();
    request.lpDirectory = nullptr;
    request.nShow = SW_SHOWNORMAL;

    // The shell may hand the file to a COM handler: the calling thread (an install runs on a
    // thread of its own) is given an apartment for the call, and one it already has is left
    // as it is.
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const BOOL executed = ShellExecuteExW(&request);
    if (initialized == S_OK || initialized == S_FALSE) CoUninitialize();
    if (!executed) {
        const auto code = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(request.hInstApp));
        return {ShellOutcome::State::refused, code, 0};
    }
    const HANDLE process = request.hProcess;
    if (!wait || !process) {
        if (process) CloseHandle(process);
        return {ShellOutcome::State::started, 0, 0};
    }
    if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) {
        CloseHandle(process);
        return {ShellOutcome::State::wait_failed, 0, 0};
    }
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process, &exit_code)) exit_code = 0;
    CloseHandle(process);
    return {ShellOutcome::State::exited, 0, static_cast<std::uint32_t>(exit_code)};
}

}  // namespace korvelin::platform
