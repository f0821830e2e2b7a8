#pragma once
// Reaching a folder that is about to be changed one component at a time, so that no name on the
// way can lead elsewhere than the rule for links allows.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "result.h"

namespace korvelin::platform {

/// A folder opened only to be searched and named, never followed through a link of its own.
inline constexpr int kSearchOnly = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// An O_PATH descriptor of the folder `path` names (a relative path from the working folder).
/// A link met on the way is followed only while the walk has not yet reached `trusted_base`,
/// and only when this user or root owns it; at and below the base, and for anyone else's link,
/// the walk fails with ELOOP. An empty base is the root: no link is followed. With `create`,
/// missing folders are made on the way.
Result<int> walk_to_folder(const std::string& path, const std::string& trusted_base, bool create);

/// Owns a descriptor: closed when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    void reset(int value) {
        if (fd >= 0) ::close(fd);
        fd = value;
    }
    int release() { return std::exchange(fd, -1); }
};

/// The system says "not a folder" for a link met where a folder must be; the error to tell instead.
int refused_component_error(int parent, const char* name, int error);

}  // namespace korvelin::platform
