#include "platform/version_resource.h"

#include "platform/pe_version.h"

namespace korvelin::platform {

// The products are Windows programs: their version resource is read by our own reader.
std::optional<FileVersion> read_file_version(const std::string& path) { return pe_file_version_of_file(path); }

}  // namespace korvelin::platform
