/*
 * Reads the process's own executable path, arguments and working folder, growing buffers until the
 * system's answer fits.
 */
#include "platform/self.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

namespace korvelin::platform {

std::optional<std::string> own_executable_path() {
    std::vector<char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        // readlink neither adds a NUL nor reports a cut, so a length equal to the buffer's size
        // may be cut: the buffer doubles from 4096 up to 32768, then gives none.
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
    return std::nullopt;
}

std::vector<std::string> own_arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::string working_folder() {
    std::vector<char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
        // Only ERANGE means the buffer was too small; any other failure gives empty at once.
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

}  // namespace korvelin::platform
