// Times the queries that stay on the main thread, in process: is_installed and
// get_installed_version on a product folder, find_installed_exe with a name that is nowhere.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "commands/folders/queries.h"

using Clock = std::chrono::steady_clock;

namespace {

// Runs the query 30 times and prints the element at index 15 of the sorted timings and the slowest
// one; the 16 ms goal is only printed, never checked.
void report(const char* what, const std::function<void()>& query) {
    std::vector<double> ms;
    for (int i = 0; i < 30; ++i) {
        const auto start = Clock::now();
        query();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("queries: %s: %.2f ms median, %.2f ms slowest of %zu (goal <= 16)\n", what, ms[ms.size() / 2],
                ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_queries <home> <product folder>\n");
        return 2;
    }
    korvelin::commands::Context ctx;
    ctx.env = korvelin::Env::with_vars({{"HOME", argv[1]}});
    const std::string product = argv[2];
    std::string seen;
    // Each result is stored in seen; is_installed's bool becomes "y" or "n", and after the version
    // query seen holds the text printed below.
    report("is_installed, 3,000 entries",
           [&] { seen.assign(1, korvelin::commands::is_installed(ctx, product) ? 'y' : 'n'); });
    report("get_installed_version, 3,000 entries",
           [&] { seen = korvelin::commands::get_installed_version(ctx, product, std::nullopt); });
    std::printf("queries: (the version read: \"%s\")\n", seen.c_str());
    // A name that matches no product, so the search makes every probe it has without stopping at a
    // hit.
    report("find_installed_exe, no hit (every probe)",
           [&] { seen = korvelin::commands::find_installed_exe(ctx, "korvelin-no-such-product"); });
    return 0;
}
