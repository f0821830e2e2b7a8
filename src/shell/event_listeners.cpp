/*
 * Keeps, under one mutex, each event's handler ids in registration order; listening twice adds
 * nothing, an event loses its entry when its last handler leaves, and handlers returns a copy
 * usable after the lock is released.
 */
#include "shell/event_listeners.h"

#include <algorithm>

namespace korvelin::shell {

void EventListeners::listen(const std::string& event, std::int64_t handler) {
    std::lock_guard guard(mutex_);
    auto& ids = by_event_[event];
    if (std::find(ids.begin(), ids.end(), handler) == ids.end()) ids.push_back(handler);
}

void EventListeners::unlisten(const std::string& event, std::int64_t handler) {
    std::lock_guard guard(mutex_);
    auto it = by_event_.find(event);
    if (it == by_event_.end()) return;
    auto& ids = it->second;
    ids.erase(std::remove(ids.begin(), ids.end(), handler), ids.end());
    if (ids.empty()) by_event_.erase(it);
}

std::vector<std::int64_t> EventListeners::handlers(const std::string& event) const {
    std::lock_guard guard(mutex_);
    auto it = by_event_.find(event);
    // An unknown event gives an empty list.
    return it == by_event_.end() ? std::vector<std::int64_t>{} : it->second;
}

void EventListeners::clear() {
    std::lock_guard guard(mutex_);
    by_event_.clear();
}

}  // namespace korvelin::shell
