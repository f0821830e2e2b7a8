// The probe order of find_installed_exe over the roots it is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/product/find_exe.h"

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
    // A full path without ".exe" probes itself first, lower-cased.
    probes.clear();
    find_installed_exe_in({"/r"}, "/Opt/Tools/foo", record);
    EXPECT_EQ(probes.front(), "/opt/tools/foo.exe");
    EXPECT_EQ(find_installed_exe_in({"/r"}, "", [](const std::string&) { return true; }), "");
}
