/*
 * Test scaffolding for network commands: an event sink that records what it is given, a harness
 * whose context points at its own home, runtime and events, and a loopback hub endpoint that
 * records form posts. ctx refers to the harness's members, so commands must end before the harness
 * does. The hub handler appends to posts_ under mutex_ and wakes wait_for through changed_.
 */
#include "support/http_harness.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/web_services/fetch.h"
#include "platform/folders.h"

namespace korvelin::test {

void RecordingEvents::emit(std::string_view event, std::string payload_json) {
    std::lock_guard guard(mutex_);
    events_.emplace_back(std::string(event), std::move(payload_json));
}

std::vector<nlohmann::json> RecordingEvents::payloads(std::string_view event) const {
    std::lock_guard guard(mutex_);
    std::vector<nlohmann::json> out;
    // Each payload is parsed here, when it is read, so a malformed payload throws from payloads()
    // rather than from emit().
    for (const auto& [name, payload] : events_)
        if (name == event) out.push_back(nlohmann::json::parse(payload));
    return out;
}

std::optional<commands::FetchResult> await_fetch(commands::Context& ctx, const std::string& url,
                                                 std::chrono::milliseconds limit) {
    const auto answer = await_answer<std::string>(
        [&](std::function<void(std::string)> done) { commands::fetch_url(ctx, url, done); }, limit);
    if (!answer) return std::nullopt;
    // A missing success, data or status key makes at() throw instead of yielding a default.
    const auto record = nlohmann::json::parse(*answer);
    return commands::FetchResult{record.at("success").get<bool>(), record.at("data").get<std::string>(),
                                 record.at("status").get<std::uint16_t>()};
}

NetHarness::NetHarness(std::map<std::string, std::string> vars, std::size_t workers)
    : root_existed(path_exists(platform::install_root(Env::with_vars({{"HOME", dir.path()}})))), pool(workers) {
    // emplace leaves keys the caller already put in vars, so a caller's HOME or XDG_STATE_HOME
    // wins.
    vars.emplace("HOME", dir.path());
    vars.emplace("XDG_STATE_HOME", dir / "state");
    vars.emplace("APPDATA", dir / "state");  // where the Windows build keeps its log
    ctx.env = Env::with_vars(std::move(vars));
    ctx.runtime = [this]() -> runtime::Runtime& { return pool; };
    ctx.events = &events;
    ctx.vendor_origin = "http://127.0.0.1:9";  // discard port: nothing listens there
}

NetHarness::~NetHarness() {
    // Queued tasks finish before the install root is removed, so none of them writes into a folder
    // that is being deleted.
    pool.wait_idle();
    std::error_code ignored;
    if (!root_existed) std::filesystem::remove_all(native_path(platform::install_root(ctx.env)), ignored);
}

std::string NetHarness::log_text() const {
    std::ifstream in(native_path(dir / "state") / "korvelin-launcher" / "logs" / "launcher.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string HubPost::field(const std::string& name) const {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return "<absent>";
}

namespace {

// Plus signs become spaces before percent-decoding, so an encoded plus survives: "a+b%2B" decodes
// to "a b+".
std::string form_decode(std::string s) {
    for (auto& c : s)
        if (c == '+') c = ' ';
    return httplib::detail::decode_url(s, false);
}

}  // namespace

HubServer::HubServer(int status, const std::function<void(httplib::Server&)>& routes) {
    if (routes) routes(server_.http());
    // Read through a content reader: cpp-httplib refuses form bodies above 8 KiB otherwise.
    server_.http().Post("/hub/api.php", [this, status](const httplib::Request& req, httplib::Response& res,
                                                       const httplib::ContentReader& read) {
        HubPost post;
        post.content_type = req.get_header_value("Content-Type");
        read([&post](const char* data, std::size_t length) {
            post.raw_body.append(data, length);
            return true;
        });
        std::stringstream pairs(post.raw_body);
        // A pair without '=' gets an empty value; an empty body yields no fields.
        for (std::string pair; std::getline(pairs, pair, '&');) {
            const auto eq = pair.find('=');
            post.fields.emplace_back(form_decode(pair.substr(0, eq)),
                                     eq == std::string::npos ? "" : form_decode(pair.substr(eq + 1)));
        }
        {
            std::lock_guard guard(mutex_);
            posts_.push_back(std::move(post));
        }
        changed_.notify_all();
        res.status = status;
        res.set_content("ok", "text/plain");
    });
    server_.start();
}

std::vector<HubPost> HubServer::posts() const {
    std::lock_guard guard(mutex_);
    return posts_;
}

std::vector<HubPost> HubServer::wait_for(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock guard(mutex_);
    // Returns at once when enough posts have already arrived; after limit it returns whatever is
    // there, possibly fewer than count.
    changed_.wait_for(guard, limit, [&] { return posts_.size() >= count; });
    return posts_;
}

}  // namespace korvelin::test
