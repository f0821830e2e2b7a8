/*
 * Reads the file version numbers from a file's version resource. It yields none when the file has
 * no version block, cannot be read, or its fixed block fails the signature check.
 */
#include "platform/version_resource.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace korvelin::platform {
namespace {

constexpr DWORD kFixedInfoSignature = 0xFEEF04BD;

}  // namespace

std::optional<FileVersion> read_file_version(const std::string& path) {
    const std::wstring file = win32::to_wide(path);
    const DWORD size = GetFileVersionInfoSizeExW(FILE_VER_GET_NEUTRAL, file.c_str(), nullptr);
    // Zero means no version resource, or the file could not be read.
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> block(size, 0);
    if (!GetFileVersionInfoExW(FILE_VER_GET_NEUTRAL, file.c_str(), 0, size, block.data())) return std::nullopt;
    void* fixed = nullptr;
    UINT length = 0;
    // The root query "\\" yields the fixed-size VS_FIXEDFILEINFO block.
    if (!VerQueryValueW(block.data(), L"\\", &fixed, &length) || !fixed) return std::nullopt;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    if (info->dwSignature != kFixedInfoSignature) return std::nullopt;
    return FileVersion{info->dwFileVersionMS, info->dwFileVersionLS};
}

}  // namespace korvelin::platform
