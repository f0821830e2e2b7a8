#pragma once
// The shell's own built-in operations, called by names "plugin:<module>|<command>".

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "shell/event_listeners.h"
#include "shell/window.h"

namespace korvelin::shell {

inline bool is_builtin_name(std::string_view name) { return name.rfind("plugin:", 0) == 0; }

struct BuiltinAnswer {
    bool ok;
    std::string json_or_error;
};

/// Runs a built-in when the page is granted it; anything else is refused and changes nothing.
BuiltinAnswer run_builtin(const app::AppContext& context, std::string_view name, const nlohmann::json& args,
                          EventListeners& listeners, Window& window);

}  // namespace korvelin::shell
