/*
 * Carries one text message between processes of the same user over a Unix-domain socket through
 * GIO. The sender connects, checks the peer's user from the system and writes the whole message.
 * The listener runs a socket service on the main loop; each accepted sender of the same user gets
 * a Reader that gathers bytes until end of stream, the size limit or the time limit, then hands
 * the text to on_message. The Impl keeps the set of live Readers so that destroying it can cut
 * them loose.
 */
#include "platform/local_channel.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <sys/un.h>
#include <unistd.h>

#include <set>

namespace korvelin::platform {

namespace {

// A Unix-domain socket at the path.
GSocketAddress* channel_address(const std::string& path) { return g_unix_socket_address_new(path.c_str()); }

// The peer's user as the system tells it (SO_PEERCRED), not as the peer says.
bool peer_is_own_user(GSocket* socket) {
    // With no credentials to read, the peer counts as someone else.
    GCredentials* peer = g_socket_get_credentials(socket, nullptr);
    if (!peer) return false;
    const uid_t uid = g_credentials_get_unix_user(peer, nullptr);
    // The credentials object is the caller's to release; only the uid is kept.
    g_object_unref(peer);
    return uid == getuid();
}

}  // namespace

// The address holds the path and its ending zero.
bool fits_channel_address(const std::string& path) {
    // On Linux sun_path holds 108 bytes, so a 107-character path fits and a 108-character one does
    // not; an embedded NUL would cut the address short.
    return !path.empty() && path.size() < sizeof(sockaddr_un{}.sun_path) && path.find('\0') == std::string::npos;
}

ChannelSend send_over_channel(const std::string& path, const std::string& message, std::chrono::seconds connect_limit) {
    // A path that cannot be an address is reported as nobody listening, the same as a refused
    // connect.
    if (!fits_channel_address(path)) return ChannelSend::nobody_listens;
    GSocketAddress* address = channel_address(path);
    GSocketClient* client = g_socket_client_new();
    // GIO's client timeout is in whole seconds, so the count is passed as is.
    g_socket_client_set_timeout(client, static_cast<guint>(connect_limit.count()));
    GError* error = nullptr;
    GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error);
    g_object_unref(client);
    g_object_unref(address);
    if (!connection) {
        if (error) g_error_free(error);
        return ChannelSend::nobody_listens;
    }
    // The peer is checked before any byte is written, so a socket bound by another user never
    // receives the message.
    if (!peer_is_own_user(g_socket_connection_get_socket(connection))) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
        return ChannelSend::foreign_listener;
    }
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    gsize written = 0;
    const gboolean sent = g_output_stream_write_all(out, message.data(), message.size(), &written, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
    // A failed or partial write reports cut_short; the connection is closed either way.
    return sent ? ChannelSend::taken : ChannelSend::cut_short;
}

struct ChannelListener::Impl {
    struct Reader;

    // max_bytes caps the text gathered from one sender; time is the deadline per sender, passed to
    // g_timeout_add and so counted in milliseconds.
    ChannelReadLimits limits;
    std::function<void(std::string)> on_message;
    GSocketService* service = nullptr;
    // Live readers, so the destructor can reach those still waiting for data.
    std::set<Reader*> readers;

    // One sender being read on the main loop, piece by piece as it arrives, within the limits; a
    // sender that sends slowly or nothing never holds the loop.
    struct Reader {
        Reader(Impl* o, GSocketConnection* c) : owner(o), connection(c) {}
        // Set to null when the listener goes first; a reader without an owner still cleans itself
        // up but delivers nothing.
        Impl* owner;
        GSocketConnection* connection;
        GCancellable* cancel = g_cancellable_new();
        // The timeout source id, zero once it has fired or was never set, so finish removes only a
        // live source.
        guint deadline = 0;
        std::string text;
        // Each read lands here, up to 4096 bytes at a time, before it is appended to text.
        char buf[4096];

        void next() {
            // One read is pending at a time; its completion calls on_read, which either asks for
            // the next piece or finishes.
            g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), buf, sizeof buf,
                                      G_PRIORITY_DEFAULT, cancel, on_read, this);
        }

        static void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Reader*>(data);
            const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
            // End of stream (0), a read error or cancel (negative), a missing owner, or a piece
            // that would pass max_bytes all end the reader; with max_bytes 10 and 8 bytes held, a
            // 4-byte piece is not appended and the 8 are delivered.
            if (n > 0 && r->owner && r->text.size() + static_cast<std::size_t>(n) <= r->owner->limits.max_bytes) {
                r->text.append(r->buf, static_cast<std::size_t>(n));
                return r->next();
            }
            r->finish();
        }

        static gboolean on_deadline(gpointer data) {
            auto* r = static_cast<Reader*>(data);
            // Cleared first because returning G_SOURCE_REMOVE already drops the source, and finish
            // must not remove it again.
            r->deadline = 0;
            g_cancellable_cancel(r->cancel);  // the pending read ends and finishes the reader
            return G_SOURCE_REMOVE;
        }

        void finish() {
            if (deadline) g_source_remove(deadline);
            // Everything finish needs after `delete this` is copied into locals first.
            Impl* impl = owner;
            std::string got = std::move(text);
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
            g_object_unref(connection);
            g_object_unref(cancel);
            if (impl) impl->readers.erase(this);
            delete this;
            // The callback runs last, after the reader is freed and erased, and also receives an
            // empty text when a sender closed without sending.
            if (impl && impl->on_message) impl->on_message(std::move(got));
        }
    };

    // Returning TRUE marks every connection as handled, including a refused one, so no other
    // handler gets it.
    static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (!peer_is_own_user(g_socket_connection_get_socket(connection))) {
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
            return TRUE;
        }
        // GIO unrefs the connection once this handler returns, so the reader takes its own
        // reference to keep it open across async reads.
        auto* reader = new Reader(impl, G_SOCKET_CONNECTION(g_object_ref(connection)));
        // The deadline starts at accept, so it bounds the whole message, not each read.
        reader->deadline = g_timeout_add(static_cast<guint>(impl->limits.time.count()), Reader::on_deadline, reader);
        impl->readers.insert(reader);
        reader->next();
        return TRUE;
    }

    ~Impl() {
        // Senders still being read end on the loop without us.
        for (auto* reader : readers) {
            // Without an owner the reader's finish neither touches the freed set nor calls
            // on_message; cancelling makes its pending read complete soon.
            reader->owner = nullptr;
            g_cancellable_cancel(reader->cancel);
        }
        if (service) {
            // The service stops accepting before its listener and object are released.
            g_socket_service_stop(service);
            g_socket_listener_close(G_SOCKET_LISTENER(service));
            g_object_unref(service);
        }
    }
};

Result<ChannelListener> ChannelListener::open(const std::string& path, ChannelReadLimits limits,
                                              std::function<void(std::string)> on_message) {
    // Checked here so a path that would be truncated in the address is never bound.
    if (!fits_channel_address(path)) return fail("the channel's path is too long for its address: " + path);
    auto impl = std::make_unique<Impl>();
    impl->limits = limits;
    GSocketService* service = g_socket_service_new();
    GSocketAddress* address = channel_address(path);
    GError* error = nullptr;
    const gboolean bound = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                         G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    g_object_unref(address);
    if (!bound) {
        // Binding fails when the path already exists or its folder cannot be written; GIO's
        // message is kept when there is one.
        std::string why = error ? error->message : "no listener at " + path;
        if (error) g_error_free(error);
        g_object_unref(service);
        return fail(std::move(why));
    }
    impl->service = service;
    impl->on_message = std::move(on_message);
    // The Impl's address is handed to the signal; it stays valid after the unique_ptr moves into
    // the listener because the pointee does not move.
    g_signal_connect(service, "incoming", G_CALLBACK(Impl::incoming), impl.get());
    g_socket_service_start(service);
    return ChannelListener(std::move(impl));
}

// Construction is only through open, which builds the Impl first.
ChannelListener::ChannelListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChannelListener::ChannelListener(ChannelListener&&) noexcept = default;
ChannelListener& ChannelListener::operator=(ChannelListener&&) noexcept = default;
ChannelListener::~ChannelListener() = default;

}  // namespace korvelin::platform
