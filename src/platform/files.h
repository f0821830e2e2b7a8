#pragma once
// File-system operations with the exact rules the product commands rely on.
// Paths and names are UTF-8 text here; a backend converts at the system boundary.
// Every failure carries the system's text: "<message> (os error <code>)".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace korvelin::platform {

/// "Exists": reading the path's metadata with links followed succeeds, whatever it names.
bool exists(const std::string& path);

/// What a folder listing tells about an entry, without opening the entry.
struct DirEntry {
    enum class Kind {
        file,
        folder,
        link,   // a name-surrogate link (symbolic link, junction, mount point): never followed
        other,  // devices, pipes, sockets
    };
    std::string name;  // the entry's name only; never "." or ".."
    Kind kind = Kind::other;
    /// The size the listing reports (a link's own size); filled only when asked for.
    std::uint64_t size = 0;
};

/// The direct entries of a folder, in the system's listing order. None when the folder cannot
/// be listed (missing, a file, access denied). Entries that fail while the listing runs are
/// skipped. With `with_sizes`, each entry's own size is read from the folder, not the entry,
/// and a folder where another file system is mounted is told as a link of size 0.
std::optional<std::vector<DirEntry>> list_dir(const std::string& folder, bool with_sizes = false);

/// A folder held for listing, from which the folders inside it are reached without their whole
/// path: a walk far deeper than the longest path the system takes costs no more a level than a
/// shallow one. Closed on destruction.
class ListedFolder {
public:
    /// The folder `path` names, as list_dir reaches it (links on the way followed); none when it
    /// cannot be opened for listing.
    static std::optional<ListedFolder> open(const std::string& path);
    ListedFolder(ListedFolder&& other) noexcept;
    ListedFolder& operator=(ListedFolder&& other) noexcept;
    ListedFolder(const ListedFolder&) = delete;
    ListedFolder& operator=(const ListedFolder&) = delete;
    ~ListedFolder();

    /// The folder `name` directly inside this one; none for a link, a file or nothing there.
    std::optional<ListedFolder> folder_entry(const std::string& name) const;
    /// Its direct entries, as list_dir gives them.
    std::optional<std::vector<DirEntry>> entries(bool with_sizes = false) const;

private:
    ListedFolder(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_ = -1;
    std::string path_;  // where the system lists by path
};

/// Creates the folder with every missing parent; a folder that is already there is no error.
Status create_dirs(const std::string& path);

/// One rename by the file system, replacing an existing file of the target name. Never copies:
/// a move to another file system fails with the system's error. A folder of the target name is
/// never replaced, not even an empty one.
Status rename_replacing(const std::string& from, const std::string& to);

/// Deletes one file (never a folder). A read-only file is deleted too.
Status delete_file(const std::string& path);

class OpenFolder;
class StagedFile;

/// Points of a removal where another process may change the tree, where tests step such a race.
struct RemovalSteps {
    /// A folder inside that cannot be listed as it is (given by its name), before the removal
    /// makes it listable; only where the system has such a step.
    std::function<void(const std::string& name)> before_unlocking;
    /// A folder inside whose entries are gone (given by its name), before the removal goes back
    /// up to the folder that holds it.
    std::function<void(const std::string& name)> before_leaving;
};

/// What a removal answers: done, or why it stopped.
class Removal {
public:
    static Removal done() { return Removal(); }
    /// `text` says where and why; `may_be_in_use` whether a file held open by a running program
    /// can be the reason (never for a mount point, a moved folder or a refusal of ours).
    static Removal stopped(std::string text, bool may_be_in_use) {
        Removal removal;
        removal.stopped_ = true;
        removal.text_ = std::move(text);
        removal.may_be_in_use_ = may_be_in_use;
        return removal;
    }
    bool ok() const { return !stopped_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return text_; }
    bool may_be_in_use() const { return may_be_in_use_; }

private:
    bool stopped_ = false;
    bool may_be_in_use_ = false;
    std::string text_;
};

/// Removes a folder with everything in it, in listing order, stopping at the first entry that
/// cannot be removed (what went before stays removed). Links inside are removed as links; what
/// they point to is left alone. A link given as `path` itself is removed as a link. A folder
/// inside where another file system is mounted is neither entered nor touched: the removal
/// stops there with a failure that names it. A system error met below `path` is told after the
/// path of the entry it was met at ("<path>: <error>"). A folder of the remover's own that it
/// cannot list (no read or search permission for its owner), `path` itself included, is made
/// listable first.
/// The folder above is reached as OpenFolder::open reaches a folder (under `trusted_base`'s rule
/// for links), the folder itself is opened once without following a link, and everything is
/// removed through that opening, so a name changed meanwhile cannot lead it elsewhere. When
/// `allowed` is given it judges the opened folder before anything is removed; a refusal
/// removes nothing and fails.
/// `steps` are called on the way (tests).
Removal remove_tree(const std::string& path, const std::string& trusted_base,
                    const std::function<bool(const OpenFolder&)>& allowed = {}, const RemovalSteps& steps = {});

/// Opens the file for reading and closes it again: whether the system lets it be read as a
/// file (a folder fails with the system's error; a pipe, socket or device is refused without
/// waiting for anyone at its other end).
Status check_readable_file(const std::string& path);

/// A file being written: created or truncated, closed on destruction.
class OutputFile {
public:
    /// Only a regular file: anything else at the path is refused, and the open never waits.
    static Result<OutputFile> create(const std::string& path);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    /// Writes all the bytes.
    Status write(const void* data, std::size_t size);
    /// Lets the owner run the file, where the system keeps such a permission.
    Status set_owner_executable();
    /// Closes the file; a failure here (the last flush refused) means the bytes may be lost.
    Status close();

private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

/// A folder held open: what it is does not change when names around it change.
class OpenFolder {
public:
    /// The folder that `path` names (a relative path from the working folder), reached one
    /// component at a time for a change. A link on the way that this user or the system (root)
    /// owns is followed, by the same rule for the links in its target, until the walk reaches
    /// `trusted_base` (by its path or as the same folder): the user's own layout above it, such
    /// as a home or a products' root that lies on another disk. At and below the base, inside
    /// the tree that is changed, no link is followed, nor anywhere a link of anybody else; such
    /// a link fails the opening with the system's "too many levels of links". An empty base
    /// follows no link.
    static Result<OpenFolder> open(const std::string& path, const std::string& trusted_base);
    /// The same, creating every missing folder on the way (a folder already there is no error).
    static Result<OpenFolder> make(const std::string& path, const std::string& trusted_base);
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    /// The folder `name` directly inside this one, created when missing. A link, or anything
    /// else that is not a folder, in its place is refused, never followed.
    Result<OpenFolder> make_folder(const std::string& name) const;

    /// The folder `name` directly inside this one, when that is a folder; none for a link, a file
    /// or nothing.
    std::optional<OpenFolder> folder_entry(const std::string& name) const;
    /// Renames `name` in this folder to `to_name` in `to`, as rename_replacing does: a file of
    /// that name is replaced, a folder never; a link is moved as the link.
    Status move_entry(const std::string& name, const OpenFolder& to, const std::string& to_name) const;

    /// Whether this folder is `path` or one of the folders that hold it, compared as objects
    /// (see holds_path); a path that cannot be resolved counts as held.
    bool holds(const std::string& path) const;
    /// Whether this folder is the root of a file system or a folder where one is mounted.
    bool is_filesystem_root() const;
    /// The path it was reached by, as text.
    const std::string& path() const { return path_; }

private:
    friend class StagedFile;
    friend Removal remove_tree(const std::string&, const std::string&, const std::function<bool(const OpenFolder&)>&,
                               const RemovalSteps&);
    OpenFolder(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_ = -1;
    std::string path_;
};

/// What an open does with a link at the file's own name; links in the folders above it are
/// followed either way.
enum class FinalLink { follow, refuse };

/// A file being read at chosen offsets: opened for reading only, closed on destruction.
class InputFile {
public:
    /// Only a regular file, as OutputFile::create. With FinalLink::refuse a link at the name is
    /// refused, never followed.
    static Result<InputFile> open(const std::string& path, FinalLink link = FinalLink::follow);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    Result<std::uint64_t> size() const;
    /// Reads up to `size` bytes from `offset`: fewer only where the file ends.
    Result<std::size_t> read_at(std::uint64_t offset, void* data, std::size_t size) const;

private:
    explicit InputFile(std::intptr_t handle) : handle_(handle) {}
    void close();
    std::intptr_t handle_ = -1;
};

/// Replaces the file's content as one step: the bytes go to a new file of a name of its own
/// beside it (never one that is already there, so nothing standing there is written through),
/// are flushed to the disk and renamed over the file. On failure the file keeps what it held
/// and nothing is left beside it.
Status replace_file(const std::string& path, std::string_view content);

/// Whether both paths exist and name the same object, links followed.
bool same_file(const std::string& a, const std::string& b);

/// Whether the path names a folder, links followed.
bool is_dir(const std::string& path);

/// Whether `folder` is `path` itself or one of the folders that hold it. Both are resolved
/// first (made absolute, links, "." and ".." followed as far as they exist, the rest taken as
/// written), and each folder above `path` is compared with `folder` as an object too, so a
/// second name of the same folder counts. A path that cannot be resolved counts as held:
/// doubt never lets a removal through.
bool holds_path(const std::string& folder, const std::string& path);

/// Whether the path names the root of a file system or of a drive (also as a bare drive name),
/// links followed; a folder where another file system is mounted is one too.
bool is_filesystem_root(const std::string& path);

/// "<system message> (os error <code>)" for a system error code of this backend.
std::string os_error_text(int code);

}  // namespace korvelin::platform
