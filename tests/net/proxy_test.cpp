// Proxies come from the environment given to the client, by each variable in either case.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "net/http_client.h"
#include "net/proxy.h"
#include "support/http_harness.h"

using korvelin::Env;
using korvelin::Result;
using korvelin::net::ResponseHead;
using korvelin::test::RawConnection;
using korvelin::test::RawServer;

namespace {

// A proxy that answers plain requests itself and refuses tunnels, noting each request line.
class Proxy {
public:
    // Each connection's request line is recorded before the answer is sent; lines() reads the list
    // from the test thread while the handler writes it, hence the mutex.
    Proxy()
        : server_([this](RawConnection& c) {
              const auto head = c.read_head();
              {
                  std::lock_guard guard(mutex_);
                  lines_.push_back(korvelin::test::request_line(head));
              }
              // A CONNECT gets a 403, so an https request through this proxy fails but still
              // leaves its line; a plain request gets the 9-byte body "via proxy" and succeeds.
              if (head.starts_with("CONNECT ")) c.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
              else c.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nvia proxy");
          }) {}
    std::string address() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    std::vector<std::string> lines() const {
        std::lock_guard guard(mutex_);
        return lines_;
    }

private:
    // server_ is declared after mutex_ and lines_, so it is constructed after them and destroyed
    // before them, while its handler still refers to them.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    RawServer server_;
};

// This runs one exchange with the given environment and waits for its callback; when there is no
// answer at all, it returns a failed Result so callers only need to check ok().
Result<ResponseHead> get(const std::string& url, const Env& env) {
    korvelin::net::Request request;
    request.url = url;
    auto r = korvelin::test::await_answer<Result<ResponseHead>>([&](std::function<void(Result<ResponseHead>)> done) {
        korvelin::net::exchange(env, request, done);
    });
    if (!r) return korvelin::fail("<no answer>");
    return *r;
}

TEST(NetProxy, EachVariableInEitherCase) {
    struct Case {
        std::string variable;
        std::string url;
        std::string line;  // what the proxy sees
    };
    // An http URL reaches the proxy as a GET with the absolute URL in the request line. An https
    // URL reaches it as a CONNECT to host:443, with the default port filled in. ALL_PROXY and
    // all_proxy serve both schemes.
    const std::vector<Case> cases = {
        {"HTTP_PROXY", "http://korvelin.test/a", "GET http://korvelin.test/a HTTP/1.1"},
        {"http_proxy", "http://korvelin.test/b", "GET http://korvelin.test/b HTTP/1.1"},
        {"HTTPS_PROXY", "https://korvelin.test/c", "CONNECT korvelin.test:443 HTTP/1.1"},
        {"https_proxy", "https://korvelin.test/d", "CONNECT korvelin.test:443 HTTP/1.1"},
        {"ALL_PROXY", "http://korvelin.test/e", "GET http://korvelin.test/e HTTP/1.1"},
        {"all_proxy", "https://korvelin.test/f", "CONNECT korvelin.test:443 HTTP/1.1"},
    };
    // Each case gets a fresh proxy, so lines() holds only that case's single request.
    for (const auto& c : cases) {
        Proxy proxy;
        const auto r = get(c.url, Env::with_vars({{c.variable, proxy.address()}}));
        EXPECT_EQ(proxy.lines(), std::vector<std::string>{c.line}) << c.variable;
        // Plain requests succeed because the proxy answers them itself; https ones fail.
        if (c.url.starts_with("http:")) EXPECT_TRUE(r.ok()) << c.variable << ": " << r.error();
        else EXPECT_FALSE(r.ok()) << c.variable;  // the tunnel was refused
    }
}

// HTTP_PROXY is ignored for https and https_proxy for http; with no proxy chosen, the requests go
// straight to korvelin.test, are expected to fail, and the proxy records nothing.
TEST(NetProxy, AVariableForTheOtherSchemeIsNotUsed) {
    Proxy proxy;
    EXPECT_FALSE(get("https://korvelin.test/", Env::with_vars({{"HTTP_PROXY", proxy.address()}})).ok());
    EXPECT_FALSE(get("http://korvelin.test/", Env::with_vars({{"https_proxy", proxy.address()}})).ok());
    EXPECT_TRUE(proxy.lines().empty());
}

TEST(NetProxy, NoProxyIsHonouredInEitherCase) {
    korvelin::test::LoopbackServer target;
    target.http().Get("/direct",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
    target.start();
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        Proxy proxy;
        EXPECT_TRUE(
            get(target.url("/direct"), Env::with_vars({{"HTTP_PROXY", proxy.address()}, {name, "127.0.0.1"}})).ok());
        EXPECT_FALSE(get("http://korvelin.test/",
                         Env::with_vars({{"ALL_PROXY", proxy.address()}, {name, "localhost,.test"}}))
                         .ok());
        EXPECT_TRUE(proxy.lines().empty()) << name;
    }
    // other.test does not match korvelin.test, so this single request does go through the proxy.
    Proxy proxy;
    EXPECT_TRUE(get("http://korvelin.test/",
                    Env::with_vars({{"HTTP_PROXY", proxy.address()}, {"NO_PROXY", "other.test"}}))
                    .ok());
    EXPECT_EQ(proxy.lines().size(), 1u);
}

TEST(NetProxy, ARedirectToTheOtherSchemeTakesThatSchemesProxy) {
    // The plain proxy answers with a redirect to https; the https proxy then gets the tunnel.
    std::mutex mutex;
    std::vector<std::string> plain_lines;
    // The plain proxy's 302 points at https, so the client must switch to HTTPS_PROXY for the next
    // hop rather than reuse this proxy.
    RawServer plain([&](RawConnection& c) {
        const auto head = c.read_head();
        {
            std::lock_guard guard(mutex);
            plain_lines.push_back(korvelin::test::request_line(head));
        }
        if (head.starts_with("CONNECT ")) c.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        else c.send("HTTP/1.1 302 Found\r\nLocation: https://korvelin.test/next\r\nContent-Length: 0\r\n\r\n");
    });
    Proxy secure;
    const auto r = get("http://korvelin.test/start",
                       Env::with_vars({{"HTTP_PROXY", "http://127.0.0.1:" + std::to_string(plain.port())},
                                       {"HTTPS_PROXY", secure.address()}}));
    EXPECT_FALSE(r.ok());  // the tunnel was refused
    // The handler wrote plain_lines under this mutex, so it is held while the list is read.
    std::lock_guard guard(mutex);
    EXPECT_EQ(plain_lines, std::vector<std::string>{"GET http://korvelin.test/start HTTP/1.1"});
    EXPECT_EQ(secure.lines(), std::vector<std::string>{"CONNECT korvelin.test:443 HTTP/1.1"});
}

// When both spellings are set, the upper-case one is used; an empty HTTP_PROXY counts as unset, so
// http_proxy takes over.
TEST(NetProxy, UpperCaseWinsAndEmptyMeansUnset) {
    Proxy upper, lower;
    EXPECT_TRUE(get("http://korvelin.test/",
                    Env::with_vars({{"HTTP_PROXY", upper.address()}, {"http_proxy", lower.address()}}))
                    .ok());
    EXPECT_EQ(upper.lines().size(), 1u);
    EXPECT_TRUE(lower.lines().empty());
    EXPECT_TRUE(
        get("http://korvelin.test/", Env::with_vars({{"HTTP_PROXY", ""}, {"http_proxy", lower.address()}})).ok());
    EXPECT_EQ(lower.lines().size(), 1u);
    // For the http scheme, proxy_for passes over HTTPS_PROXY and falls back to ALL_PROXY.
    const auto s = korvelin::net::proxy_for(
        Env::with_vars({{"HTTPS_PROXY", "http://p:1"}, {"ALL_PROXY", "http://q:2"}}), "http");
    EXPECT_EQ(s.proxy, "http://q:2");
}

TEST(NetProxy, TheProcessEnvironmentIsNeverReadBehindTheEnvsBack) {
    Proxy proxy;
    korvelin::test::LoopbackServer target;
    target.http().Get("/x",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
    target.start();
    ::setenv("http_proxy", proxy.address().c_str(), 1);
    ::setenv("ALL_PROXY", proxy.address().c_str(), 1);
    // The Env given is empty, so the client must ignore the process variables just set and connect
    // to the target directly; the variables are removed before the checks so that later tests in
    // this process do not see them.
    const auto r = get(target.url("/x"), Env::with_vars({}));
    ::unsetenv("http_proxy");
    ::unsetenv("ALL_PROXY");
    EXPECT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(proxy.lines().empty());
}

}  // namespace
