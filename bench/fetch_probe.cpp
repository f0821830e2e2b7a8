// fetch_url of a large body while the reachability probe keeps asking, both in one process as
// in the launcher: the answer time of every probe during the fetch (the network thread is
// shared by them), the fetch's own answer time and the process's peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "commands/context.h"
#include "ipc/dispatcher.h"
#include "net/http_client.h"

using Clock = std::chrono::steady_clock;
using korvelin::ipc::Call;
using korvelin::ipc::Reply;

namespace {

// Turns a Reply callback into a future; the reply's lambda captures this, so an Answered must stay
// in place until its dispatched call has answered.
struct Answered {
    std::promise<std::pair<bool, std::string>> promise;
    std::future<std::pair<bool, std::string>> future = promise.get_future();
    Reply reply{[this](bool ok, std::string text) { promise.set_value({ok, std::move(text)}); }};
};

// VmHWM is the process's peak resident size in kB; substr(6) skips "VmHWM:", and stol skips the
// spaces and stops at " kB". Without that line the result is -1, printed as -0.0 MiB.
long peak_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_fetch_probe <home> <fetch address> <probe address>\n");
        return 2;
    }
    korvelin::commands::Context ctx;
    ctx.env = korvelin::Env::with_vars({{"HOME", argv[1]}});
    // Five minutes instead of the 30 s default, so that a large body is measured to its end.
    ctx.fetch_limit = std::chrono::minutes(5);

    const auto started = Clock::now();
    Answered fetch;
    korvelin::ipc::dispatch_command(Call{"fetch_url", {{"url", argv[2]}}}, fetch.reply, ctx);
    std::vector<double> probes;
    int failed = 0;
    // Checks every 20 ms. Each probe is dispatched and waited for in turn, so probes never
    // overlap, and the fetch's answer is only noticed between probes.
    while (fetch.future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        Answered probe;
        const auto asked = Clock::now();
        korvelin::ipc::dispatch_command(Call{"ping_host", {{"url", argv[3]}}}, probe.reply, ctx);
        if (!probe.future.get().first) ++failed;
        probes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    }
    // Taken when the loop notices the answer, so it can be late by up to one probe's duration.
    const double fetch_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const auto [ok, text] = fetch.future.get();
    const std::string head = text.substr(0, std::min<std::size_t>(text.size(), 120));

    // After sorting, the median is the element at index size/2, which for an even count is the
    // upper middle (the third of 4), and the longest is the last.
    std::sort(probes.begin(), probes.end());
    std::printf("fetch: fetch_url answer (%zu bytes of JSON) after %.0f ms: %s%s\n", text.size(), fetch_ms,
                head.c_str(), text.size() > head.size() ? "..." : "");
    if (!probes.empty())
        std::printf("fetch: concurrent probes: %zu, %d failed, median %.1f ms, longest %.1f ms\n", probes.size(),
                    failed, probes[probes.size() / 2], probes.back());
    std::printf("fetch: peak memory, fetch and probes in one process: %.1f MiB\n", peak_kib() / 1024.0);
    korvelin::net::shutdown();
    korvelin::runtime::stop_shared();
    // Network and runtime are shut down first; the exit code is 0 only when fetch_url answered ok.
    return ok ? 0 : 1;
}
