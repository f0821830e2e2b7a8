/*
 * Replaces a file's whole content by writing it to a new temporary file beside the target and then
 * renaming that over the target. create_beside picks the temporary name and opens it. replace_file
 * then writes, flushes, closes and moves it. On any failure it deletes the temporary and returns
 * the system's error text.
 */
#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/win32/wide_text.h"

namespace korvelin::platform {
namespace {

Failure last_failure() { return fail(os_error_text(static_cast<int>(GetLastError()))); }

// A new file of a name of its own beside `path`: created only when nothing of that name is there.
HANDLE create_beside(const std::wstring& path, std::wstring& temp) {
    // Up to 100 tries. A name already taken is tried again with a later counter reading, and any
    // other error ends the tries at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER tick{};
        QueryPerformanceCounter(&tick);
        temp = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(static_cast<unsigned long long>(tick.QuadPart)) + L".tmp";
        HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Returns on success or on any error other than a taken name, leaving GetLastError set for
        // the caller's last_failure.
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

Status replace_file(const std::string& path, std::string_view content) {
    const std::wstring target = win32::to_wide(path);
    std::wstring temp;
    HANDLE file = create_beside(target, temp);
    if (file == INVALID_HANDLE_VALUE) return last_failure();
    Status done = ok_status();
    while (done && !content.empty()) {
        // WriteFile takes a DWORD count, so the content goes out in pieces of at most 0x40000000
        // bytes. A short write leaves the rest for the next pass.
        const DWORD piece = content.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(content.size());
        DWORD written = 0;
        if (!WriteFile(file, content.data(), piece, &written, nullptr) || written == 0) done = last_failure();
        content.remove_prefix(written);
    }
    // Flushed before the rename, so the target's name points at bytes already on disk.
    if (done && !FlushFileBuffers(file)) done = last_failure();
    if (!CloseHandle(file) && done) done = last_failure();
    // MOVEFILE_WRITE_THROUGH makes the move return only once the rename itself has reached the
    // disk.
    if (done && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        done = last_failure();
    if (!done) DeleteFileW(temp.c_str());
    return done;
}

}  // namespace korvelin::platform
