#pragma once
// The files that downloads are writing now. A second download of a file that one is writing is
// refused while the first runs, so that it neither truncates the first one's bytes nor mixes its
// own in.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvelin::commands {

/// Held by shared pointer: a claim keeps its registry alive.
class FilesBeingWritten : public std::enable_shared_from_this<FilesBeingWritten> {
public:
    /// Holds a file for one download; released, moved from or destroyed, it frees the file.
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim() { release(); }
        void release();

    private:
        friend class FilesBeingWritten;
        Claim(std::shared_ptr<FilesBeingWritten> owner, std::uint64_t id) : owner_(std::move(owner)), id_(id) {}
        std::shared_ptr<FilesBeingWritten> owner_;
        std::uint64_t id_ = 0;
    };

    /// The file `name` in the existing folder `folder`; none while a claim holds a name of the
    /// same file_name_key in the same folder, however the folder is reached (another spelling, a
    /// link). Spellings that this folder tells apart are held apart too: whether a folder folds
    /// case or normalises names is not known before its file exists.
    std::optional<Claim> claim(const std::string& folder, const std::string& name);

private:
    void release(std::uint64_t id);

    struct Entry {
        std::uint64_t id;
        std::string folder;
        std::string name;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t next_id_ = 1;
};

}  // namespace korvelin::commands
