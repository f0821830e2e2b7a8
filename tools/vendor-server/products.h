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
std::string installer_script(std::string_view product, std::string_view executable, int exit_code);

/// A ZIP archive (stored entries) holding `executable` with its execute bit and a readme.
std::string portable_zip(std::string_view product, std::string_view executable);

}  // namespace vendor_server
