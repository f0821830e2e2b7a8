#pragma once
// Variables of the process environment, as text.

#include <optional>
#include <string>

namespace korvelin::platform {

/// The variable's value as UTF-8 text; none when it is not set, or when its value cannot be
/// told as text without changing it.
std::optional<std::string> process_variable(const std::string& name);

/// The home folder that the user database names for the account the process runs as; none
/// when it names none (or none but an empty path).
std::optional<std::string> account_home_folder();

}  // namespace korvelin::platform
