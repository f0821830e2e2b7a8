#include "shell/single_instance.h"

#include <chrono>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/local_channel.h"
#include "platform/runtime_folder.h"

namespace korvelin::shell {

namespace {

constexpr platform::ChannelReadLimits kHandOverLimits{1 << 20, std::chrono::milliseconds(2000)};
constexpr std::chrono::seconds kConnectLimit{2};

}  // namespace

std::string instance_channel_name(const std::string& identifier, const std::string& profile_dir) {
    // The profile folder is part of the name: one instance per user profile, as one per logon.
    const auto hash = std::hash<std::string>{}(profile_dir);
    return identifier + "-" + std::to_string(hash) + ".sock";
}

std::string instance_channel_path(const std::string& folder, const std::string& identifier,
                                  const std::string& profile_dir) {
    return folder + "/" + instance_channel_name(identifier, profile_dir);
}

std::string instance_channel(const Env& env, const std::string& identifier, const std::string& profile_dir) {
    auto path = platform::channel_path(env, instance_channel_name(identifier, profile_dir));
    return path ? std::move(path).value() : std::string();
}

std::string encode_notice(const SecondInstanceNotice& notice) {
    nlohmann::json doc = {{"cwd", notice.cwd}, {"args", notice.args}};
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool decode_notice(const std::string& text, SecondInstanceNotice& out) {
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return false;
    auto cwd = doc.find("cwd");
    auto args = doc.find("args");
    if (cwd == doc.end() || !cwd->is_string() || args == doc.end() || !args->is_array()) return false;
    out.cwd = cwd->get<std::string>();
    out.args.clear();
    for (const auto& a : *args)
        if (a.is_string()) out.args.push_back(a.get<std::string>());
    return true;
}

struct SingleInstanceGuard::Impl {
    std::string channel;
    std::optional<platform::FileLock> lock;  // held while this process serves the channel
    std::optional<platform::ChannelListener> listener;
};

SingleInstanceGuard::SingleInstanceGuard(std::string channel) : impl_(std::make_unique<Impl>()) {
    impl_->channel = std::move(channel);
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (impl_->listener) {
        impl_->listener.reset();
        platform::delete_file(impl_->channel);  // still under the lock: nobody else bound it
    }
}

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire(const SecondInstanceNotice& mine,
                                                          std::function<void(SecondInstanceNotice)> on_notice) {
    if (impl_->channel.empty()) return Outcome::unguarded;

    // A running instance answers the connection: hand the notice over. Another user that holds
    // the name is no instance of ours, and it gets nothing; its socket is not ours to replace.
    switch (platform::send_over_channel(impl_->channel, encode_notice(mine), kConnectLimit)) {
        case platform::ChannelSend::taken: return Outcome::handed_over;
        case platform::ChannelSend::foreign_listener:
        case platform::ChannelSend::cut_short: return Outcome::unguarded;
        case platform::ChannelSend::nobody_listens: break;
    }

    // Nobody answered. The lock tells a socket left by an instance that ended (replaced here)
    // from one that is still being set up or does not answer (left alone).
    auto lock = platform::FileLock::try_take(impl_->channel + ".lock");
    if (!lock) return Outcome::unguarded;
    impl_->lock.emplace(std::move(lock).value());
    platform::delete_file(impl_->channel);  // what is still there is stale (or nothing)

    auto listener = platform::ChannelListener::open(impl_->channel, kHandOverLimits,
                                                    [on_notice = std::move(on_notice)](std::string text) {
        SecondInstanceNotice notice;
        // Whatever arrived, a later start was made: bring the window forward.
        decode_notice(text, notice);
        if (on_notice) on_notice(std::move(notice));
    });
    if (!listener) {
        impl_->lock.reset();
        return Outcome::unguarded;
    }
    impl_->listener.emplace(std::move(listener).value());
    return Outcome::primary;
}

}  // namespace korvelin::shell
