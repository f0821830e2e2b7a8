#pragma once
// The user's known folders as the shell names them, whatever the environment says.

#include <shlobj.h>

#include <optional>
#include <string>

namespace korvelin::platform::win32 {

/// The known folder's path as UTF-8, none when the shell cannot name it.
std::optional<std::string> known_folder(REFKNOWNFOLDERID id);

}  // namespace korvelin::platform::win32
