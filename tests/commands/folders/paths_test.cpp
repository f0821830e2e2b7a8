// Path equality as the product rules state it: components, separators and the drive letter.

#include <gtest/gtest.h>

#include "commands/folders/paths.h"

using namespace korvelin::commands;

TEST(PathEquality, ComponentsAndDriveLetter) {
    // Only the drive letter's case is ignored: trailing, doubled and mixed separators and inner
    // "." components make no difference, while a component's case, ".." (never resolved), a
    // leading "./", a missing root and the UNC server name's case all do.
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"C:\\Games\\X", "c:\\Games\\X\\", true},
        {"C:\\Games\\X", "C:/Games//X", true},
        {"C:\\Games\\X", "C:\\games\\x", false},
        {"C:\\Games\\.\\X", "C:\\Games\\X", true},
        {"C:\\Games\\..\\X", "C:\\X", false},
        {"./a", "a", false},
        {"a/./b", "a/b", true},
        {"/home/u/x/", "/home/u/x", true},
        {"C:\\X", "C:X", false},
        {"/x", "x", false},
        {"\\\\srv\\share\\a", "\\\\srv\\share/a/", true},
        {"\\\\srv\\share\\a", "\\\\SRV\\share\\a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_place(c.a, c.b), c.same) << c.a << " vs " << c.b;
}
