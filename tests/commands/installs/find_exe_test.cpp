// The probe order of find_installed_exe over the roots it is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/installs/find_exe.h"

using namespace korvelin::commands;

TEST(FindInstalledExe, ProbeOrderOverGivenRoots) {
    std::vector<std::string> probes;
    const auto record = [&](const std::string& path) {
        probes.push_back(path);
        return false;
    };
    const std::vector<std::string> roots{"/r1", "/r2/"};
    EXPECT_EQ(find_installed_exe_in(roots, "Foo.EXE", record), "");
    EXPECT_EQ(probes, (std::vector<std::string>{"/r1/foo.exe", "/r1/foo.exe.exe", "/r1/Foo.EXE/foo.exe",
                                                "/r1/Foo.EXE/foo.exe.exe", "/r1/Programs/Foo.EXE/foo.exe",
                                                "/r1/Programs/Foo.EXE/foo.exe.exe", "/r2/foo.exe", "/r2/foo.exe.exe",
                                                "/r2/Foo.EXE/foo.exe", "/r2/Foo.EXE/foo.exe.exe",
                                                "/r2/Programs/Foo.EXE/foo.exe", "/r2/Programs/Foo.EXE/foo.exe.exe"}));

    probes.clear();
    find_installed_exe_in({"/a", "/b", "/c", "/d", "/e", "/e", "/"}, "Tool", record);
    EXPECT_EQ(probes.size(), 21u);  // one name per folder: at most 42 with two
    EXPECT_EQ(probes.back(), "/Programs/Tool/tool.exe");

    // The first hit wins, answered in the case it was probed in.
    const auto hit = [](const std::string& path) { return path == "/Tool/tool.exe"; };
    EXPECT_EQ(find_installed_exe_in({"/KORVELIN", "/"}, "TOOL",
                                    [](const std::string& p) { return p == "/TOOL/tool.exe"; }),
              "/TOOL/tool.exe");
    EXPECT_EQ(find_installed_exe_in({"/"}, "Tool", hit), "/Tool/tool.exe");
    EXPECT_EQ(find_installed_exe_in({"/r"}, "", [](const std::string&) { return true; }), "");
}

// The catalog's name is one file's name: one that would lead the probes out of the folders
// searched, or replace them, finds nothing and probes nothing.
TEST(FindInstalledExe, ANameThatIsNoPlainFileNameFindsNothing) {
    for (const char* name :
         {"/x/tool", "/Opt/Tools/foo", "../x/tool", "..", "...exe", "x/../../tool", "bin/tool", "bin\\tool", "..\\tool",
          "\\tool", "C:\\Tools\\foo", "C:tool", "c.exe:tool", "\\\\server\\share\\tool", "/"}) {
        std::vector<std::string> probes;
        const auto found = find_installed_exe_in({"/r"}, name, [&](const std::string& path) {
            probes.push_back(path);
            return true;
        });
        EXPECT_EQ(found, "") << name;
        EXPECT_TRUE(probes.empty()) << name << " probed " << probes.front();
    }
    // Dots inside a name are no way out.
    EXPECT_EQ(find_installed_exe_in({"/r"}, "my..tool", [](const std::string& p) { return p == "/r/my..tool.exe"; }),
              "/r/my..tool.exe");
}

TEST(FindInstalledExe, WhatCouldBeFoundIsAnAnswersShape) {
    const std::vector<std::string> roots{"/home/u/KORVELIN", "/opt/", "/"};
    for (const char* path :
         {"/home/u/KORVELIN/tool.exe", "/home/u/KORVELIN/Tool/tool.exe", "/home/u/KORVELIN/Programs/Tool/tool.exe",
          "/opt/Tool/tool.exe.exe", "/tool.exe", "/home/tool.exe"})
        EXPECT_TRUE(could_be_found(roots, path)) << path;
    for (const char* path : {"/home/u/.bashrc", "/home/u/bin/tool.exe", "/home/u/KORVELIN/a/b/tool.exe",
                             "/home/u/KORVELIN/Tool.exe", "/home/u/KORVELIN/tool", "/opt/x/../../etc/tool.exe",
                             "/home/u/KORVELIN/Programs/a/b/tool.exe", "tool.exe", "/"})
        EXPECT_FALSE(could_be_found(roots, path)) << path;
}
