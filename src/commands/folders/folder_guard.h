#pragma once
// What the product commands refuse to remove or move, and the paths they refuse to take.

#include <string>
#include <string_view>

#include "env.h"
#include "platform/files.h"
#include "result.h"

namespace korvelin::commands {

/// A path holding a ".." component ("/" and "\" both separate) or a NUL character fails with
/// the user's message: such a path can name a place outside the folder it seems to be in, or
/// be cut short by the system.
Status plain_path(std::string_view path);

/// A folder whose removal or move would reach far beyond one product: a file-system root, or a
/// folder that is or holds one of the home folders, the install root or the downloads folder. Judged on resolved
/// paths, so links and ".." cannot hide either. An empty path is none of them.
bool is_protected_folder(const Env& env, const std::string& dir);

/// The same judgement of a folder already opened.
bool is_protected_folder(const Env& env, const platform::OpenFolder& folder);

/// Whether the folder may be removed (or moved) by its path: fails with the refusal's text,
/// `what`, the folder and the real reason, then `outcome`: a path longer than the system takes,
/// a folder where another file system is mounted, or a protected folder (is_protected_folder).
Status changeable_folder(const Env& env, const std::string& dir, const std::string& what, const std::string& outcome);

/// The text of a refused removal or move: `what` (such as "Удаление отменено"), the folder and
/// why, then `outcome` (such as "ничего не удалено").
std::string protected_folder_refusal(const std::string& what, const std::string& dir, const std::string& outcome);

}  // namespace korvelin::commands
