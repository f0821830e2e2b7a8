/*
 * Builds the sample product files the local vendor server serves, each as a string: a shell
 * program, an installer script that writes that program into a folder, and a ZIP archive assembled
 * byte by byte. zip writes each entry's local header and data into the output while collecting the
 * matching central directory record, then appends the whole directory and the end record, which
 * point back into the output by byte offsets. drive_folder_on_host turns a catalog folder that
 * starts with a drive letter into a shell path under $HOME/KORVELIN.
 */
#include "products.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vendor_server {

namespace {

// The reflected CRC-32 that ZIP records for each entry; the table is built once, on the first
// call, by the static initialiser.
std::uint32_t crc32(std::string_view data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ZIP fields are little-endian, so the low byte goes first; put32 is two put16 calls, low half
// first.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

struct Entry {
    std::string name;
    std::string data;
    std::uint32_t mode;  // Unix mode with the file type bits
};

// Entries are stored without compression; sizes and offsets are written as 32 bits and counts as
// 16 bits, with no ZIP64 records.
std::string zip(const std::vector<Entry>& entries) {
    std::string out, central;
    for (const auto& e : entries) {
        // Taken before the local header is written, so the central record can point at the start
        // of that header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto crc = crc32(e.data);
        const auto size = static_cast<std::uint32_t>(e.data.size());
        // Local file header: compressed and uncompressed sizes are the same because the data is
        // stored as is.
        put32(out, 0x04034b50);
        put16(out, 20);    // version needed
        put16(out, 0);     // flags
        put16(out, 0);     // stored
        put16(out, 0);     // time
        put16(out, 0x21);  // date 1980-01-01
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint16_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;

        // Central directory record for the same entry, repeating the header's CRC, sizes and name.
        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20);  // made by Unix, so the mode below counts
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<std::uint16_t>(e.name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        // External attributes hold the Unix mode in their high 16 bits; 0100755 marks a regular
        // file with rwxr-xr-x, so an unpacker on Unix restores the execute bit.
        put32(central, e.mode << 16);
        put32(central, offset);
        central += e.name;
    }
    // End record: both disk numbers are 0, the entry count appears twice, then the directory's
    // size and offset, then an empty comment.
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

}  // namespace

std::string program_script(std::string_view product) {
    return "#!/bin/sh\n# Sample product from the local vendor server.\necho \"" + std::string(product) +
           " работает\"\n";
}

std::string installer_script(std::string_view product, std::string_view executable, int exit_code,
                             std::string_view default_folder) {
    std::string s = "#!/bin/sh\n# Sample installer from the local vendor server.\n";
    // Every run leaves its arguments behind, so that a test or a person can see how it was started.
    s += "runs=\"${XDG_STATE_HOME:-$HOME/.local/state}/korvelin-vendor-demo\"\n";
    // Every run appends one line of the form "<product>: <arguments>" to installer-runs.log.
    s += "mkdir -p \"$runs\" && printf '%s\\n' \"" + std::string(product) + ": $*\" >> \"$runs/installer-runs.log\"\n";
    s += "silent=0\ndir=\"\"\ntaking=0\n";
    s += "for a in \"$@\"; do\n";
    // Once "/D=" is seen, every later argument is joined on with a single blank, so "/D=/opt/My"
    // "App" becomes "/opt/My App"; a "/S" after it becomes part of the folder.
    s += "  if [ $taking = 1 ]; then dir=\"$dir $a\"; continue; fi\n";
    s += "  case \"$a\" in\n    /S) silent=1 ;;\n    /D=*) dir=\"${a#/D=}\"; taking=1 ;;\n  esac\ndone\n";
    const std::string fallback = default_folder.empty()
                                     ? "${XDG_DATA_HOME:-$HOME/.local/share}/Programs/" + std::string(product)
                                     : std::string(default_folder);
    // The fallback stays a shell expression and is expanded only when the script runs.
    s += "[ -n \"$dir\" ] || dir=\"" + fallback + "\"\n";
    s += "mkdir -p \"$dir\" || exit 1\n";
    // The quoted 'PROGRAM' delimiter keeps the shell from expanding $ or backquotes inside the
    // embedded program.
    s += "cat > \"$dir/" + std::string(executable) + "\" <<'PROGRAM'\n" + program_script(product) + "PROGRAM\n";
    s += "chmod 755 \"$dir/" + std::string(executable) + "\" || exit 1\n";
    s += "[ $silent = 1 ] || echo \"" + std::string(product) + " установлен в $dir\"\n";
    // The exit code is fixed when the script is generated, so an installer can put its files in
    // place and still report failure.
    s += "exit " + std::to_string(exit_code) + "\n";
    return s;
}

std::string portable_zip(std::string_view product, std::string_view executable) {
    return zip({
        {std::string(executable), program_script(product), 0100755},
        {"readme.txt", std::string(product) + ": portable sample from the local vendor server.\n", 0100644},
    });
}

std::string drive_folder_on_host(std::string_view catalog_folder) {
    // A drive is a single ASCII letter followed by a colon.
    const bool drive = catalog_folder.size() >= 2 && catalog_folder[1] == ':' &&
                       ((catalog_folder[0] >= 'A' && catalog_folder[0] <= 'Z') ||
                        (catalog_folder[0] >= 'a' && catalog_folder[0] <= 'z'));
    if (!drive) return {};
    std::string rest(catalog_folder.substr(2));
    for (auto& c : rest)
        if (c == '\\') c = '/';
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    // Only plain names: the sample's folder is written into a shell line between double quotes.
    if (rest.find_first_of("\"$`") != std::string::npos) return {};
    // "C:\Programs\X" gives "\Programs\X", then "/Programs/X", then "Programs/X", and so
    // "$HOME/KORVELIN/Programs/X"; "C:\" alone gives "$HOME/KORVELIN".
    return rest.empty() ? "$HOME/KORVELIN" : "$HOME/KORVELIN/" + rest;
}

}  // namespace vendor_server
