#pragma once
// The shell's own built-in operations, called by names "plugin:<module>|<command>".

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "shell/event_listeners.h"

namespace korvelin::shell {

/// The window operations a built-in may ask for.
class BuiltinWindow {
public:
    virtual ~BuiltinWindow() = default;
    virtual void close() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void start_dragging() = 0;
    virtual nlohmann::json query(std::string_view what) = 0;  // is_maximized, title, inner_size, ...
};

inline bool is_builtin_name(std::string_view name) { return name.rfind("plugin:", 0) == 0; }

struct BuiltinAnswer {
    bool ok;
    std::string json_or_error;
};

/// Runs a built-in when the page is granted it; anything else is refused and changes nothing.
BuiltinAnswer run_builtin(const app::AppContext& context, std::string_view name, const nlohmann::json& args,
                          EventListeners& listeners, BuiltinWindow& window);

}  // namespace korvelin::shell
