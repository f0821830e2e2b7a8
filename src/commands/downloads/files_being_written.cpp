#include "commands/downloads/files_being_written.h"

#include <utility>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace korvelin::commands {

FilesBeingWritten::Claim::Claim(Claim&& other) noexcept
    : owner_(std::move(other.owner_)), id_(std::exchange(other.id_, 0)) {}

FilesBeingWritten::Claim& FilesBeingWritten::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = std::move(other.owner_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void FilesBeingWritten::Claim::release() {
    if (auto owner = std::move(owner_)) owner->release(id_);
    id_ = 0;
}

std::optional<FilesBeingWritten::Claim> FilesBeingWritten::claim(const std::string& folder, const std::string& name) {
    std::lock_guard guard(mutex_);
    for (const auto& e : entries_) {
        if (!platform::same_file(e.folder, folder)) continue;
        // Every spelling a folder may take for the one file (case, normal forms, trailing dots),
        // and a second name of it (a hard link) once it exists.
        if (platform::file_name_key(e.name) == platform::file_name_key(name) ||
            platform::same_file(platform::join_path(e.folder, e.name), platform::join_path(folder, name)))
            return std::nullopt;
    }
    const auto id = next_id_++;
    entries_.push_back({id, folder, name});
    return Claim(shared_from_this(), id);
}

void FilesBeingWritten::release(std::uint64_t id) {
    std::lock_guard guard(mutex_);
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

}  // namespace korvelin::commands
