#include "commands/folders/dir_size.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace korvelin::commands {
namespace {

// Listing is mostly waiting on the file system; a few walkers are enough to overlap it.
constexpr unsigned kMaxWalkers = 8;

// What one walker holds between folders: its sum, and the folder it listed last, held open so
// that a folder inside it is reached from there and not by its whole path again (a walk down a
// tree thousands of levels deep would otherwise cost as much a level as the levels above).
struct Walker {
    std::uint64_t sum = 0;
    std::optional<platform::ListedFolder> last;
    std::string last_path;

    // The folder `path`: from the last one when it lies directly inside it, never through a link.
    std::optional<platform::ListedFolder> open(const std::string& path) const {
        if (last) {
            const bool ends = !last_path.empty() && last_path.back() == platform::kSeparator;
            const std::size_t prefix = last_path.size() + (ends ? 0 : 1);
            if (path.size() > prefix && path.starts_with(last_path) &&
                (ends || path[last_path.size()] == platform::kSeparator) &&
                path.find(platform::kSeparator, prefix) == std::string::npos)
                return last->folder_entry(path.substr(prefix));
        }
        return platform::ListedFolder::open(path);
    }
};

// One dir_size call: folders still to be listed, shared by the walkers. The calling thread
// walks too and starts helpers only while more folders are waiting than walkers are busy.
class Walk {
public:
    explicit Walk(std::string root) { waiting_.push_back(std::move(root)); }

    std::uint64_t run() {
        unsigned limit = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWalkers);
        std::vector<std::thread> helpers;
        Walker own;
        std::unique_lock lock(mutex_);
        for (;;) {
            if (helpers.size() + 1 < limit && waiting_.size() > 1 && idle_ == 0) {
                lock.unlock();
                try {
                    helpers.emplace_back([this] { walk_folders(); });
                } catch (const std::system_error&) {
                    // A process or thread limit: the walk goes on with the walkers it has.
                    limit = static_cast<unsigned>(helpers.size()) + 1;
                }
                lock.lock();
            }
            if (!take_and_list(lock, own)) break;
        }
        lock.unlock();
        for (auto& helper : helpers) helper.join();
        return total_ + own.sum;
    }

private:
    void walk_folders() {
        Walker own;
        std::unique_lock lock(mutex_);
        while (take_and_list(lock, own)) {
        }
        total_ += own.sum;
    }

    // Waits for a folder, lists it with the lock released and queues its sub-folders. False
    // once nothing is waiting and no walker is listing: every folder has been counted.
    bool take_and_list(std::unique_lock<std::mutex>& lock, Walker& walker) {
        ++idle_;
        changed_.wait(lock, [this] { return !waiting_.empty() || listing_ == 0; });
        --idle_;
        if (waiting_.empty()) return false;
        std::string folder = std::move(waiting_.back());
        waiting_.pop_back();
        ++listing_;
        lock.unlock();

        std::vector<std::string> found;
        auto opened = walker.open(folder);
        if (const auto entries = opened ? opened->entries(true) : std::nullopt) {
            for (const auto& entry : *entries) {
                // A link is its own entry, never a folder to descend into.
                if (entry.kind == platform::DirEntry::Kind::folder)
                    found.push_back(platform::join_path(folder, entry.name));
                else walker.sum += entry.size;
            }
        }
        if (opened) {
            walker.last = std::move(opened);
            walker.last_path = std::move(folder);
        }

        lock.lock();
        --listing_;
        for (auto& sub : found) waiting_.push_back(std::move(sub));
        if (!found.empty() || listing_ == 0) changed_.notify_all();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> waiting_;
    std::size_t listing_ = 0;  // walkers listing a folder right now
    std::size_t idle_ = 0;     // walkers waiting for a folder
    std::uint64_t total_ = 0;  // the helpers' sums, added as they end
};

}  // namespace

std::uint64_t dir_size(const std::string& folder) { return Walk(folder).run(); }

}  // namespace korvelin::commands
