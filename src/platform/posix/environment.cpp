#include "platform/environment.h"

#include <cstdlib>

namespace korvelin::platform {

std::optional<std::string> process_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace korvelin::platform
