#pragma once
// Single instance: a local channel (platform/local_channel.h) in the user's private runtime
// folder (no other user can enter it) named from the identifier and the profile. A later start
// connects and hands over its working folder and arguments; a refused connection, or a peer
// of another user, means that no instance of ours runs. The hand-over is read on the main loop
// without blocking it. A lock file beside the channel tells a stale one (of an instance that
// ended without removing it) from a live one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "env.h"

namespace korvelin::shell {

struct SecondInstanceNotice {
    std::vector<std::string> args;
    std::string cwd;
};

/// The channel's file name, from the identifier and the profile folder.
std::string instance_channel_name(const std::string& identifier, const std::string& profile_dir);

/// The channel's path in `folder` (the private runtime folder).
std::string instance_channel_path(const std::string& folder, const std::string& identifier,
                                  const std::string& profile_dir);

/// The channel's path for this user and profile (platform::channel_path); empty, for an
/// unguarded start, when no folder gives one that fits.
std::string instance_channel(const Env& env, const std::string& identifier, const std::string& profile_dir);

std::string encode_notice(const SecondInstanceNotice& notice);
bool decode_notice(const std::string& text, SecondInstanceNotice& out);

class SingleInstanceGuard {
public:
    enum class Outcome {
        primary,      // this process holds the guard
        handed_over,  // another instance took the notice: end with exit code 0
        unguarded,    // the channel could not be used: run as an ordinary instance
    };

    /// `channel` is the channel's path; an empty one (no private folder could be had) leaves
    /// the start unguarded.
    explicit SingleInstanceGuard(std::string channel);
    ~SingleInstanceGuard();

    /// Hands the notice to a running instance, or takes the guard. `on_notice` is called on
    /// the main loop of this process for every later start.
    Outcome acquire(const SecondInstanceNotice& mine, std::function<void(SecondInstanceNotice)> on_notice);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvelin::shell
