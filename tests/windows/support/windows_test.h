#pragma once
// Helpers of the Windows tests: folders of their own, files, shortcuts made through the shell.

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/context.h"

namespace korvelin::wintest {

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& text);

/// A fresh folder under the system's temporary folder (its name holds Cyrillic letters and a
/// blank), removed with its content afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

/// Removes a file or a folder tree if it is there (test clean-up; never fails).
void remove_all(const std::string& path);

void write_file(const std::string& path, const std::string& content);
/// A file of `size` bytes.
void write_sized_file(const std::string& path, std::uint64_t size);
std::optional<std::string> read_file(const std::string& path);
void make_dirs(const std::string& path);
bool path_exists(const std::string& path);

/// The folder that holds the running test program (and the programs it starts).
std::string programs_folder();
std::string own_path();

/// Writes a .lnk file whose target is `target`, through IShellLinkW and IPersistFile.
void create_shortcut(const std::string& shortcut, const std::string& target);

std::string user_desktop();
std::string public_desktop();
/// Deletes every .lnk file on both desktops.
void clear_desktops();

/// A context whose variables name `appdata` as APPDATA, so that the log goes there.
commands::Context context_with_appdata(const std::string& appdata);

/// The log lines written under `appdata`, without their time stamps ("INFO message").
std::vector<std::string> log_lines(const std::string& appdata);

}  // namespace korvelin::wintest
