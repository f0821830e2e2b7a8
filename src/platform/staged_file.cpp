// The members of StagedFile that name nothing of the system; its posix/ and win32/ halves hold
// the rest.
#include "platform/staged_file.h"

#include <random>
#include <utility>

namespace korvelin::platform {

std::uint64_t StagedFile::fresh_tag() {
    // One generator per thread, seeded once from random_device, so threads share no state and need
    // no lock.
    static thread_local std::mt19937_64 next{std::random_device{}()};
    return next();
}

void StagedFile::clear_stale(const OpenFolder& folder, const std::string& name) {
    // A one-element list lets the many-name overload do the single listing.
    clear_stale(folder, std::vector<std::string>{name});
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      handle_(std::exchange(other.handle_, -1)),
      durability_(other.durability_),
      pending_(std::exchange(other.pending_, false)),
      commit_error_(other.commit_error_) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        // The target's own uncommitted temporary is closed and removed before its fields are
        // overwritten; the self-move check keeps a file from discarding itself.
        discard();
        folder_ = other.folder_;
        name_ = std::move(other.name_);
        temporary_ = std::move(other.temporary_);
        handle_ = std::exchange(other.handle_, -1);
        durability_ = other.durability_;
        // Clearing the source's pending_ makes its later destructor leave the moved temporary
        // alone.
        pending_ = std::exchange(other.pending_, false);
        commit_error_ = other.commit_error_;
    }
    return *this;
}

// After a commit, pending_ is false, so this only closes a handle that may still be open.
StagedFile::~StagedFile() { discard(); }

}  // namespace korvelin::platform
