// The installed-product queries on real folders: is_installed, get_installed_version,
// find_installed_exe and downloads_dir_size.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "commands/folders/queries.h"
#include "support/fs_temp.h"
#include "support/product_folders.h"

using namespace korvelin;
using korvelin::test::Products;

TEST_F(Products, InstalledAndVersion) {
    test::write_file(dir / "a/setup.exe", "x");
    EXPECT_FALSE(commands::is_installed(ctx, dir / "a"));
    pe(dir / "a/bin/app.exe", 0x00020003, 0x00040005);
    EXPECT_EQ(commands::get_installed_version(ctx, dir / "a", std::string("bin/app.exe")), "2.3.4.5");
    // With no relative path given, the answer is empty, even though bin/app.exe is there.
    EXPECT_EQ(commands::get_installed_version(ctx, dir / "a", std::nullopt), "");
    pe(dir / "a/app2.exe", 0x00010000, 0x00070000);
    // Once app2.exe sits in the folder itself, the folder counts as installed, and the answer for
    // bin/app.exe becomes app2's 1.0.7.0.
    EXPECT_TRUE(commands::is_installed(ctx, dir / "a"));
    EXPECT_EQ(commands::get_installed_version(ctx, dir / "a", std::string("bin/app.exe")), "1.0.7.0");
    test::write_file(dir / "b/plain.exe", "MZ but nothing more");
    // A file that only starts with the MZ bytes yields no version.
    EXPECT_EQ(commands::get_installed_version(ctx, dir / "b", std::nullopt), "");
    EXPECT_FALSE(commands::is_installed(ctx, dir / "missing"));
}

// The name is found under KORVELIN and under .local/share/Programs, and the file name is
// lowercased; an unknown or empty name gives an empty path.
TEST_F(Products, FindInstalledExeUnderTheInstallRoot) {
    test::write_file(dir / "KORVELIN/Tool/tool.exe", "x");
    EXPECT_EQ(commands::find_installed_exe(ctx, "Tool"), dir / "KORVELIN/Tool/tool.exe");
    test::write_file(dir / ".local/share/Programs/Zed/zed.exe", "x");
    EXPECT_EQ(commands::find_installed_exe(ctx, "Zed"), dir / ".local/share/Programs/Zed/zed.exe");
    EXPECT_EQ(commands::find_installed_exe(ctx, "korvelin-no-such-program"), "");
    EXPECT_EQ(commands::find_installed_exe(ctx, ""), "");
}

TEST_F(Products, DownloadsSizeInWholeMebibytes) {
    EXPECT_EQ(commands::downloads_dir_size(ctx), 0u);
    test::write_file(dir / "KORVELIN/downloads/a", std::string(1048575, 'a'));
    // Sizes round down: 1048575 bytes give 0, one more byte makes exactly 1048576 and so 1, and
    // the loop link adds only its own few bytes, so the total stays 1.
    EXPECT_EQ(commands::downloads_dir_size(ctx), 0u);
    test::write_file(dir / "KORVELIN/downloads/sub/b", "b");
    EXPECT_EQ(commands::downloads_dir_size(ctx), 1u);
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "KORVELIN/downloads/loop").c_str()), 0);
    EXPECT_EQ(commands::downloads_dir_size(ctx), 1u);
}
