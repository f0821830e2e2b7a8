#include "platform/version_resource.h"

namespace korvelin::platform {

std::string version_text(const FileVersion& v) {
    return std::to_string(v.ms >> 16) + "." + std::to_string(v.ms & 0xFFFF) + "." + std::to_string(v.ls >> 16) + "." +
           std::to_string(v.ls & 0xFFFF);
}

}  // namespace korvelin::platform
