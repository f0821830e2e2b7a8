#pragma once
// What the tests of the product commands on real folders share: a home of their own with the
// launcher log in it, programs that mark their start, PE images with a version, and a picture
// of a folder tree to compare before and after a refused command.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "commands/context.h"
#include "log.h"
#include "support/fs_pe.h"
#include "support/fs_temp.h"

namespace korvelin::test {

struct Products : ::testing::Test {
    TempDir dir;
    commands::Context ctx = context_with({{"HOME", dir.path()}, {"XDG_STATE_HOME", dir / "state"}});
    std::string log_text() { return log::read_log_tail(ctx.env, 20).value_or(""); }
    std::string program(const std::string& path, const std::string& marker) {
        write_file(path, "#!/bin/sh\ntouch \"" + marker + "\"\n", 0755);
        return path;
    }
    bool appears(const std::string& path) {
        for (int i = 0; i < 500 && !path_exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return path_exists(path);
    }
    void pe(const std::string& path, std::uint32_t ms, std::uint32_t ls) {
        PeSpec spec;
        spec.file_ms = ms;
        spec.file_ls = ls;
        const auto bytes = build_pe(spec);
        write_file(path, std::string(bytes.begin(), bytes.end()));
    }
};

/// Every path below `folder` with its size, the log's folder left out.
inline std::set<std::string> tree_of(const std::string& folder) {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (path.find("/state") != std::string::npos) continue;
        entries.insert(path + (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : ""));
    }
    return entries;
}

}  // namespace korvelin::test
