#pragma once
// Which page callbacks listen to which native event ("plugin:event|listen"/"unlisten").

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace korvelin::shell {

class EventListeners {
public:
    void listen(const std::string& event, std::int64_t handler);
    void unlisten(const std::string& event, std::int64_t handler);
    /// Handler ids registered for the event, in registration order.
    std::vector<std::int64_t> handlers(const std::string& event) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::int64_t>> by_event_;
};

}  // namespace korvelin::shell
