#pragma once
// Argument readers: each takes the call and a key and gives the value or an argument
// error whose text names the key and the command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/call.h"
#include "result.h"

namespace korvelin::ipc {

Result<std::string> read_string(const Call& call, std::string_view key);
Result<std::optional<std::string>> read_optional_string(const Call& call, std::string_view key);
Result<std::optional<std::vector<std::string>>> read_optional_string_list(const Call& call, std::string_view key);
Result<std::optional<bool>> read_optional_bool(const Call& call, std::string_view key);

/// "a string", "null", "a number", ... for the error texts.
std::string json_type_name(const nlohmann::json& value);

}  // namespace korvelin::ipc
