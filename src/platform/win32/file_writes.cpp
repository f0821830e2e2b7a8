/*
 * Writes a whole buffer to a file handle, calling WriteFile again after short writes until done or
 * failed.
 */
#include "platform/win32/file_writes.h"

#include <windows.h>

#include "platform/files.h"

namespace korvelin::platform::win32 {

Status write_all(std::intptr_t handle, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Each call asks for at most 1 GiB, so the count fits a DWORD.
        const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle), bytes, piece, &written, nullptr))
            return fail(os_error_text(static_cast<int>(GetLastError())));
        // A call that writes nothing would loop forever, so it counts as a write fault.
        if (written == 0) return fail(os_error_text(ERROR_WRITE_FAULT));
        bytes += written;
        size -= written;
    }
    return ok_status();
}

}  // namespace korvelin::platform::win32
