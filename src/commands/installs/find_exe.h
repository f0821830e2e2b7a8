#pragma once
// Where an installer put a product's executable.

#include <functional>
#include <string>
#include <vector>

namespace korvelin::commands {

/// The first path that `exists` among, for each root in order, the root itself, the root joined
/// with the name's `exe_stem`, and the root joined with "Programs" and the stem, each with the
/// lower-cased name (as given when it ends with ".exe", then followed by ".exe"); "" when none.
/// A name that is not one plain file name (is_plain_file_name), or whose stem is not one, finds
/// nothing: the catalog's name never reaches outside the folders searched.
std::string find_installed_exe_in(const std::vector<std::string>& roots, const std::string& exe_name,
                                  const std::function<bool(const std::string&)>& exists);

/// Whether find_installed_exe_in could answer `path` for some name: a lower-cased plain name
/// ending with ".exe", directly in a root, in a folder directly in one, or in a folder directly
/// in a root's "Programs"; judged as text.
bool could_be_found(const std::vector<std::string>& roots, const std::string& path);

}  // namespace korvelin::commands
