#pragma once
// Where an installer put a product's executable.

#include <functional>
#include <string>
#include <vector>

namespace korvelin::commands {

/// The first path that `exists` among, for each root in order, the root itself, the root joined
/// with the name's `exe_stem`, and the root joined with "Programs" and the stem, each with the
/// lower-cased name (as given when it ends with ".exe", then followed by ".exe"); "" when none.
std::string find_installed_exe_in(const std::vector<std::string>& roots, const std::string& exe_name,
                                  const std::function<bool(const std::string&)>& exists);

}  // namespace korvelin::commands
