/*
 * Builds test ZIP archives with libzip and edits bytes of an existing file. write_zip adds each
 * entry as a folder or a file, applies its options through the index the add returned, and only
 * writes the archive at zip_close. patch_bytes rewrites one equal-length run of a file.
 */
#include "support/fs_zip.h"

#include <zip.h>

#include <stdexcept>

#include "support/fs_temp.h"

namespace korvelin::test {

void write_zip(const std::string& path, const std::vector<ZipEntrySpec>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed");
    for (const auto& entry : entries) {
        zip_int64_t index;
        if (entry.folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // No copy is made: libzip reads entry.content at zip_close, so the entries must
            // outlive that call, as they do here.
            zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) zip_source_free(source);
        }
        if (index < 0) throw std::runtime_error(std::string("zip add failed: ") + zip_strerror(archive));
        const auto at = static_cast<zip_uint64_t>(index);
        if (entry.store) zip_set_file_compression(archive, at, ZIP_CM_STORE, 0);
        // The Unix mode sits in the upper 16 bits of the external attributes: S_IFREG | 0755
        // becomes 0100755 << 16.
        if (entry.unix_mode)
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, zip_uint32_t{*entry.unix_mode} << 16);
        if (entry.encrypted && zip_file_set_encryption(archive, at, ZIP_EM_AES_256, "secret") != 0)
            throw std::runtime_error("zip encryption unavailable");
    }
    if (zip_close(archive) != 0) throw std::runtime_error(std::string("zip_close failed: ") + zip_strerror(archive));
}

void patch_bytes(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = read_file(path);
    const auto at = bytes.find(from);
    if (at == std::string::npos || from.size() != to.size()) throw std::runtime_error("pattern not found");
    bytes.replace(at, from.size(), to);
    write_file(path, bytes);
}

}  // namespace korvelin::test
