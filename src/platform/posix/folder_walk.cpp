#include "platform/posix/folder_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <vector>

#include "platform/files.h"

namespace korvelin::platform {
namespace {

// More links than this in one walk is a loop, as the system counts them.
constexpr int kMaxLinks = 40;

Failure os_failure(int code) { return fail(os_error_text(code)); }

std::vector<std::string> components_of(std::string_view path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at && path.substr(at, end - at) != ".") parts.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The path made absolute against the working folder, which the system gives with no link in it.
std::optional<std::string> absolute_text(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data()) + "/" + path;
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

struct Identity {
    dev_t device;
    ino_t inode;
};

// One name to open; `original` is the index in the walked path of the component it completes
// (the last name of a followed link's target completes the link's own component).
struct Step {
    std::string name;
    std::optional<std::size_t> original;
};

bool trusted_owner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

std::optional<std::string> link_target(int folder, const char* name) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name, buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        if (buffer.size() > 65536) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

Result<int> walk(const std::vector<std::string>& parts, const std::vector<std::string>& base_parts,
                 const std::optional<Identity>& base, bool create) {
    // Where the path itself runs through the base, the walk is below it once that component is done,
    // even before the base exists; a base reached by another name is known by its identity.
    const bool through_base = parts.size() >= base_parts.size() &&
                              std::equal(base_parts.begin(), base_parts.end(), parts.begin());
    bool below = false;
    const auto reached = [&](int fd, const std::optional<std::size_t>& original) {
        if (through_base && original && *original + 1 == base_parts.size()) below = true;
        struct stat info {};
        if (base && ::fstat(fd, &info) == 0 && info.st_dev == base->device && info.st_ino == base->inode) below = true;
    };

    Descriptor at(::open("/", kSearchOnly));
    if (at.fd < 0) return os_failure(errno);
    reached(at.fd, std::nullopt);
    if (base_parts.empty()) below = true;  // the base is the root itself, or none was given
    std::deque<Step> steps;
    for (std::size_t i = 0; i < parts.size(); ++i) steps.push_back({parts[i], i});
    int links = 0;
    while (!steps.empty()) {
        const Step step = std::move(steps.front());
        steps.pop_front();
        const char* name = step.name.c_str();
        int next = ::openat(at.fd, name, kSearchOnly);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(at.fd, name, 0777) != 0 && errno != EEXIST) return os_failure(errno);
            next = ::openat(at.fd, name, kSearchOnly);
        }
        if (next >= 0) {
            at.reset(next);
            reached(at.fd, step.original);
            continue;
        }
        const int error = errno;
        struct stat info {};
        const bool followed = error == ENOTDIR && !below && ::fstatat(at.fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(info.st_mode) && trusted_owner(info.st_uid);
        if (!followed) {
            int refused = refused_component_error(at.fd, name, error);
            // As creating folders says it: what stands in the place of the folder to make exists.
            if (create && steps.empty() && refused == ENOTDIR) refused = EEXIST;
            return os_failure(refused);
        }
        if (++links > kMaxLinks) return os_failure(ELOOP);
        const auto target = link_target(at.fd, name);
        if (!target) return os_failure(errno);
        // The target is walked by the same rule: a link in it is judged like one in the path.
        auto target_parts = components_of(*target);
        if (!target->empty() && target->front() == '/') {
            const int root = ::open("/", kSearchOnly);
            if (root < 0) return os_failure(errno);
            at.reset(root);
        }
        if (target_parts.empty()) {
            reached(at.fd, step.original);
            continue;
        }
        for (std::size_t i = target_parts.size(); i-- > 0;)
            steps.push_front({std::move(target_parts[i]), i + 1 == target_parts.size() ? step.original : std::nullopt});
    }
    return at.release();
}

}  // namespace

int refused_component_error(int parent, const char* name, int error) {
    struct stat info {};
    if (error == ENOTDIR && ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return ELOOP;
    return error;
}

Result<int> walk_to_folder(const std::string& path, const std::string& trusted_base, bool create) {
    if (path.empty() || path.find('\0') != std::string::npos) return os_failure(ENOENT);
    const auto absolute = absolute_text(path);
    if (!absolute) return os_failure(errno);
    std::vector<std::string> base_parts;
    std::optional<Identity> base;
    if (const auto base_path = trusted_base.find('\0') == std::string::npos ? absolute_text(trusted_base)
                                                                            : std::nullopt;
        base_path && !trusted_base.empty()) {
        base_parts = components_of(*base_path);
        // The base reached by its own path, every link on the way being above it.
        if (auto opened = walk(base_parts, base_parts, std::nullopt, false)) {
            struct stat info {};
            if (::fstat(opened.value(), &info) == 0) base = Identity{info.st_dev, info.st_ino};
            ::close(opened.value());
        }
    }
    return walk(components_of(*absolute), base_parts, base, create);
}

}  // namespace korvelin::platform
