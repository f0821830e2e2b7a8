#pragma once
// The sample product files the local vendor server hands out: shell programs standing in
// for the vendor's executables, installers and portable archives.

#include <string>
#include <string_view>

namespace vendor_server {

/// A program that prints that it runs.
std::string program_script(std::string_view product);

/// An installer: "/S" keeps it quiet, "/D=<folder>" names the install folder (the rest of the
/// line after it, blanks included); it puts `executable` there and exits with `exit_code`.
/// Without "/D=" it installs into `default_folder` (a folder of the shell, $HOME and such
/// expanded), or ${XDG_DATA_HOME:-$HOME/.local/share}/Programs/<product> when that is empty.
std::string installer_script(std::string_view product, std::string_view executable, int exit_code,
                             std::string_view default_folder = {});

/// Where the launcher on this host puts a catalog folder that names a drive ("C:\Programs\X"):
/// under its root folder, as a folder of the shell ("$HOME/KORVELIN/Programs/X"); empty for any
/// other folder.
std::string drive_folder_on_host(std::string_view catalog_folder);

/// A ZIP archive (stored entries) holding `executable` with its execute bit and a readme.
std::string portable_zip(std::string_view product, std::string_view executable);

}  // namespace vendor_server
