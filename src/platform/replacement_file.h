#pragma once
// A file written under a name of its own beside the name it is meant for, which takes that
// name only once it is whole: until then whatever the name held stays as it was.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "result.h"

namespace korvelin::platform {

class ReplacementFile {
public:
    /// Creates the new file in `folder` for the entry `name` there. What stands at `name` is
    /// judged first, as OpenFolder::create_file judges it: only nothing or a regular file may be
    /// replaced, and a link, a folder, a pipe or a device is refused with the same error.
    static Result<ReplacementFile> create(const OpenFolder& folder, const std::string& name);
    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&& other) noexcept;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    /// Not put in place: the new file is deleted.
    ~ReplacementFile();

    /// Writes all the bytes.
    Status write(const void* data, std::size_t size);
    /// Lets the owner run the file, where the system keeps such a permission.
    Status set_owner_executable();
    /// Closes the new file and renames it over the name, in one step. When it replaces a file,
    /// its bytes are on the disk first, so that a crash never leaves the name holding less than
    /// either the old or the new content. On failure (the close, a name that is no regular file
    /// by now, the rename) the new file is deleted and the name keeps what it held.
    Status put_in_place();

    /// The new file's own name in the folder, until it is put in place.
    const std::string& temporary_name() const { return temporary_; }

private:
    ReplacementFile(std::intptr_t folder, std::string folder_path, std::string name, std::string temporary,
                    std::intptr_t file)
        : folder_(folder),
          folder_path_(std::move(folder_path)),
          name_(std::move(name)),
          temporary_(std::move(temporary)),
          file_(file) {}
    void discard();

    std::intptr_t folder_ = -1;  // the backend's own handle of the folder, if it keeps one
    std::string folder_path_;
    std::string name_;
    std::string temporary_;
    std::intptr_t file_ = -1;
};

}  // namespace korvelin::platform
