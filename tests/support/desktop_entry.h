#pragma once
// Desktop shortcuts as the tests write them: an application entry with the given Exec line.

#include <string>

#include "support/fs_temp.h"

namespace korvelin::test {

inline void shortcut(const std::string& path, const std::string& exec) {
    write_file(path, "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + "\n");
}

}  // namespace korvelin::test
