#pragma once
// A file written under a temporary name beside its final one and put in the final name's place
// only once it is whole: until then, and after any failure, the final name keeps what it held
// (the old file, or nothing). The temporary's name starts with a dot and ends in a tag of its own,
// so that nothing that looks for a program or an archive by its name takes it for the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "result.h"

namespace korvelin::platform {

/// Whether `entry` is the name of a temporary of a file named `name` (compared by file_name_key).
bool is_temporary_of(std::string_view entry, std::string_view name);
/// The name of a new temporary of `name`; `tag` gives its last characters.
std::string temporary_name(std::string_view name, std::uint64_t tag);
/// What the temporaries of `name` are known by: a temporary is one of `name` when
/// temporary_owner_key gives it this.
std::string temporaries_key(std::string_view name);
/// The temporaries_key of the file that `entry` is a temporary of; none when it is no temporary.
std::optional<std::string> temporary_owner_key(std::string_view entry);

/// When a staged file's bytes are made safe on the disk before it takes the final name.
enum class Durability {
    /// Always, and the rename after them: once committed, a crash loses nothing. For one file the
    /// user waits for anyway (a download), where a flush costs little beside the transfer.
    always,
    /// Only when it replaces a file, so that a crash never leaves the name holding less than the
    /// old or the new content; a new name that a crash empties lost nothing it held. For the
    /// thousands of files of an extraction, which a flush each would slow several times over.
    when_replacing,
};

/// The permission bits a staged file takes when it replaces a file.
enum class Permissions {
    /// A new file's own: nothing of the old file carries over. For a download, whose execute bit
    /// follows its own name, never a file that happened to stand there.
    fresh,
    /// The replaced file's, as writing into it would have kept them: an update of an installed
    /// product keeps what its files were given.
    kept,
};

/// How a staged file is written; each caller chooses.
struct Staging {
    Durability durability;
    Permissions permissions;
};

class StagedFile {
public:
    /// Whether `name` in `folder` may be replaced by a staged file: nothing is there, or a
    /// regular file. A link, a folder, a device or a pipe is refused with the error that creating
    /// the file there would give.
    static Status check_target(const OpenFolder& folder, const std::string& name);
    /// Removes from `folder` the temporaries that writers of `name` (or of a name of the same
    /// file_name_key) left when they ended before their file was whole. Only regular files are
    /// removed; a failure to remove one is no error.
    static void clear_stale(const OpenFolder& folder, const std::string& name);
    /// The same for each of `names`, in one listing of the folder.
    static void clear_stale(const OpenFolder& folder, const std::vector<std::string>& names);

    /// Creates a new temporary beside `name` in `folder` (which must outlive the staged file),
    /// never one of a name that is there already.
    static Result<StagedFile> create(const OpenFolder& folder, const std::string& name, Staging staging);
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    /// An uncommitted file is discarded.
    ~StagedFile();

    /// Writes all the bytes.
    Status write(const void* data, std::size_t size);
    /// Lets the owner run the file, where the system keeps such a permission; set before the
    /// file takes its final name.
    Status set_owner_executable();
    /// Makes the bytes safe on the disk as the file's Durability says, closes the file and renames
    /// it over the final name, which must still pass check_target. On failure the temporary is
    /// removed and the final name is left as it was.
    Status commit();
    /// Closes and removes the temporary (nothing after a commit).
    void discard();

    /// The temporary's name in the folder.
    const std::string& temporary() const { return temporary_; }
    /// Tests: commit() fails with the system error `code` once the bytes are flushed, as a last
    /// flush that a full quota or a lost network share refuses would.
    void fail_commit_with(int code) { commit_error_ = code; }

private:
    StagedFile(const OpenFolder& folder, std::string name, std::string temporary, std::intptr_t handle,
               Durability durability)
        : folder_(&folder),
          name_(std::move(name)),
          temporary_(std::move(temporary)),
          handle_(handle),
          durability_(durability) {}
    void close_handle();
    /// The tag of a new temporary's name: random, so that two writers of one name rarely meet.
    static std::uint64_t fresh_tag();

    const OpenFolder* folder_ = nullptr;
    std::string name_;
    std::string temporary_;
    std::intptr_t handle_ = -1;
    Durability durability_ = Durability::always;
    bool pending_ = true;  // the temporary is there and not yet renamed
    int commit_error_ = 0;
};

}  // namespace korvelin::platform
