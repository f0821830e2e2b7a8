#include "shell/single_instance.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <unistd.h>

#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/runtime_folder.h"

namespace korvelin::shell {

namespace {

constexpr std::size_t kMaxNotice = 1 << 20;
constexpr guint kHandOverMs = 2000;

GSocketAddress* channel_address(const std::string& channel) { return g_unix_socket_address_new(channel.c_str()); }

}  // namespace

std::string instance_channel_path(const std::string& folder, const std::string& identifier,
                                  const std::string& profile_dir) {
    // The profile folder is part of the name: one instance per user profile, as one per logon.
    const auto hash = std::hash<std::string>{}(profile_dir);
    return folder + "/" + identifier + "-" + std::to_string(hash) + ".sock";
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

namespace {

// Whatever the folder lets through, only a peer of our own user counts.
bool peer_is_own_user(GSocket* socket) {
    GCredentials* peer = g_socket_get_credentials(socket, nullptr);
    if (!peer) return false;
    const uid_t uid = g_credentials_get_unix_user(peer, nullptr);
    g_object_unref(peer);
    return uid == getuid();
}

}  // namespace

struct SingleInstanceGuard::Impl {
    struct Reader;

    std::string channel;
    std::optional<platform::FileLock> lock;  // held while this process serves the channel
    GSocketService* service = nullptr;
    std::function<void(SecondInstanceNotice)> on_notice;
    std::set<Reader*> readers;

    // One hand-over being read on the main loop, piece by piece as it arrives, within a time
    // and size bound; a peer that sends slowly or nothing never holds the window.
    struct Reader {
        Reader(Impl* o, GSocketConnection* c) : owner(o), connection(c) {}
        Impl* owner;
        GSocketConnection* connection;
        GCancellable* cancel = g_cancellable_new();
        guint deadline = 0;
        std::string text;
        char buf[4096];

        void next() {
            g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), buf, sizeof buf,
                                      G_PRIORITY_DEFAULT, cancel, on_read, this);
        }

        static void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Reader*>(data);
            const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
            if (n > 0 && r->owner && r->text.size() + static_cast<std::size_t>(n) <= kMaxNotice) {
                r->text.append(r->buf, static_cast<std::size_t>(n));
                return r->next();
            }
            r->finish();
        }

        static gboolean on_deadline(gpointer data) {
            auto* r = static_cast<Reader*>(data);
            r->deadline = 0;
            g_cancellable_cancel(r->cancel);  // the pending read ends and finishes the reader
            return G_SOURCE_REMOVE;
        }

        void finish() {
            if (deadline) g_source_remove(deadline);
            Impl* impl = owner;
            std::string got = std::move(text);
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
            g_object_unref(connection);
            g_object_unref(cancel);
            if (impl) impl->readers.erase(this);
            delete this;
            if (!impl) return;
            SecondInstanceNotice notice;
            // Whatever arrived, a later start was made: bring the window forward.
            decode_notice(got, notice);
            if (impl->on_notice) impl->on_notice(std::move(notice));
        }
    };

    static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        GSocket* socket = g_socket_connection_get_socket(connection);
        if (!peer_is_own_user(socket)) {
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
            return TRUE;
        }
        auto* reader = new Reader(impl, G_SOCKET_CONNECTION(g_object_ref(connection)));
        reader->deadline = g_timeout_add(kHandOverMs, Reader::on_deadline, reader);
        impl->readers.insert(reader);
        reader->next();
        return TRUE;
    }
};

SingleInstanceGuard::SingleInstanceGuard(std::string channel) : impl_(std::make_unique<Impl>()) {
    impl_->channel = std::move(channel);
}

SingleInstanceGuard::~SingleInstanceGuard() {
    // Hand-overs still being read end on the loop without us.
    for (auto* reader : impl_->readers) {
        reader->owner = nullptr;
        g_cancellable_cancel(reader->cancel);
    }
    if (impl_->service) {
        g_socket_service_stop(impl_->service);
        g_socket_listener_close(G_SOCKET_LISTENER(impl_->service));
        g_object_unref(impl_->service);
        platform::delete_file(impl_->channel);  // still under the lock: nobody else bound it
    }
}

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire(const SecondInstanceNotice& mine,
                                                          std::function<void(SecondInstanceNotice)> on_notice) {
    if (impl_->channel.empty()) return Outcome::unguarded;
    GSocketAddress* address = channel_address(impl_->channel);

    // A running instance answers the connection: hand the notice over.
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, 2);
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error);
    g_object_unref(client);
    if (connection && !peer_is_own_user(g_socket_connection_get_socket(connection))) {
        // Another user holds the name: that is no instance of ours, and it gets nothing. Its
        // socket is not ours to replace either.
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
        g_object_unref(address);
        return Outcome::unguarded;
    }
    if (connection) {
        const std::string text = encode_notice(mine);
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        gsize written = 0;
        const gboolean sent = g_output_stream_write_all(out, text.data(), text.size(), &written, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
        g_object_unref(address);
        if (sent) return Outcome::handed_over;
        return Outcome::unguarded;
    }
    if (error) g_error_free(error);

    // Nobody answered. The lock tells a socket left by an instance that ended (replaced here)
    // from one that is still being set up or does not answer (left alone).
    auto lock = platform::FileLock::try_take(impl_->channel + ".lock");
    if (!lock) {
        g_object_unref(address);
        return Outcome::unguarded;
    }
    impl_->lock.emplace(std::move(lock).value());
    platform::delete_file(impl_->channel);  // what is still there is stale (or nothing)

    impl_->service = g_socket_service_new();
    error = nullptr;
    const gboolean bound = g_socket_listener_add_address(G_SOCKET_LISTENER(impl_->service), address,
                                                         G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                                         nullptr, &error);
    g_object_unref(address);
    if (!bound) {
        if (error) g_error_free(error);
        g_object_unref(impl_->service);
        impl_->service = nullptr;
        impl_->lock.reset();
        return Outcome::unguarded;
    }
    impl_->on_notice = std::move(on_notice);
    g_signal_connect(impl_->service, "incoming", G_CALLBACK(Impl::incoming), impl_.get());
    g_socket_service_start(impl_->service);
    return Outcome::primary;
}

}  // namespace korvelin::shell
