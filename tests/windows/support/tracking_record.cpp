// Usage tracking posts through the network, which this build leaves out: the bodies' requests
// to track are recorded instead, so the tests see which events were asked for.
#include <mutex>

#include "commands/product/tracking.h"
#include "support/windows_test.h"

namespace korvelin {
namespace {

std::mutex& record_lock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::pair<std::string, std::string>>& records() {
    static std::vector<std::pair<std::string, std::string>> events;
    return events;
}

}  // namespace

void commands::track_product_event(Context&, const std::optional<std::string>& product_id, const std::string& event) {
    std::lock_guard guard(record_lock());
    records().emplace_back(product_id.value_or("<none>"), event);
}

std::vector<std::pair<std::string, std::string>> wintest::take_tracked_events() {
    std::lock_guard guard(record_lock());
    auto taken = std::move(records());
    records().clear();
    return taken;
}

}  // namespace korvelin
