#pragma once
// Single instance: a Unix-domain socket in the abstract namespace named from the
// identifier, the user and the profile. A later start connects and hands over its working
// folder and arguments; a refused connection, or a peer of another user, means that no
// instance of ours runs. The hand-over is read on the main loop without blocking it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvelin::shell {

struct SecondInstanceNotice {
    std::vector<std::string> args;
    std::string cwd;
};

std::string instance_channel_name(const std::string& identifier, unsigned uid, const std::string& profile_dir);

std::string encode_notice(const SecondInstanceNotice& notice);
bool decode_notice(const std::string& text, SecondInstanceNotice& out);

class SingleInstanceGuard {
public:
    enum class Outcome {
        primary,      // this process holds the guard
        handed_over,  // another instance took the notice: end with exit code 0
        unguarded,    // the channel could not be used: run as an ordinary instance
    };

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
