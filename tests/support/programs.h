#pragma once
// Programs that the tests start: shell scripts written for one test, and a default handler of
// the tests' own for documents, so that nothing is opened with the machine's handlers.

#include <cstdlib>
#include <string>

#include "support/fs_temp.h"

namespace korvelin::test {

/// An executable shell script `name` in `dir` that runs `body`; its path.
inline std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
    write_file(dir / name, "#!/bin/sh\n" + body + "\n", 0755);
    return dir / name;
}

/// GIO's data and configuration folders, of the tests' own: their one handler, for text/plain,
/// writes the path it was given into `dir / "opened"`.
struct HandlerFolders {
    TempDir dir;
    HandlerFolders() {
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir / "nodata").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir / "noconfig").c_str(), 1);
        // Written aside and moved into place, so that the file is never seen before its content.
        write_file(dir / "handler.sh",
                   "#!/bin/sh\nprintf '%s' \"$1\" > \"" + dir / "opened.part" + "\" && mv \"" + dir / "opened.part" +
                       "\" \"" + dir / "opened" + "\"\n",
                   0755);
        write_file(dir / "data/applications/korvelin-test-viewer.desktop",
                   "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + dir / "handler.sh" +
                       " %f\nMimeType=text/plain;\n");
        write_file(dir / "config/mimeapps.list", "[Default Applications]\ntext/plain=korvelin-test-viewer.desktop\n");
    }
};

/// GIO reads those folders once: a test program calls this before any test runs, at namespace
/// scope (`const bool handler_ready = (handler(), true);`).
inline HandlerFolders& handler() {
    static HandlerFolders folders;
    return folders;
}

}  // namespace korvelin::test
