// The product folders on a Windows drive: the fixed root, queries, relocation, the size walk.
#include <gtest/gtest.h>

#include <cstring>

#include "commands/folders/queries.h"
#include "commands/installs/relocation.h"
#include "support/windows_test.h"

#include <winioctl.h>

namespace korvelin {
namespace {

using wintest::TempDir;

// Creates the literal folders the cases name and removes them again.
class DriveFolders : public ::testing::Test {
protected:
    // SetUp stops the test if any of the literal folders already exists. root_existed_ records
    // whether C:\KORVELIN was present, so TearDown removes the root only when it was absent
    // beforehand.
    void SetUp() override {
        root_existed_ = wintest::path_exists("C:\\KORVELIN");
        for (const char* folder : {"C:\\Games", "C:\\Apps", "C:\\TOOL", "C:\\KORVELIN\\x", "C:\\KORVELIN\\downloads",
                                   "C:\\KORVELIN\\Foo.exe", "C:\\KORVELIN\\Новая"})
            ASSERT_FALSE(wintest::path_exists(folder)) << folder << " is left from elsewhere";
    }
    // TearDown removes every literal folder, whether or not the test created it.
    void TearDown() override {
        for (const char* folder : {"C:\\Games", "C:\\Apps", "C:\\TOOL", "C:\\KORVELIN\\x", "C:\\KORVELIN\\downloads",
                                   "C:\\KORVELIN\\Foo.exe", "C:\\KORVELIN\\Новая"})
            wintest::remove_all(folder);
        if (!root_existed_) wintest::remove_all("C:\\KORVELIN");
    }

    // The context is default-constructed; a test may replace its env before calling commands.
    commands::Context ctx_;
    bool root_existed_ = false;
};

TEST_F(DriveFolders, RelocateDirOnACaseInsensitiveDrive) {
    wintest::make_dirs("C:\\Games\\X\\bin");
    wintest::write_file("C:\\Games\\X\\bin\\game.exe", "x");

    // A target that differs only by forward slashes, a doubled separator and a trailing separator
    // names the same folder, so nothing is moved.
    EXPECT_EQ(commands::relocate_dir(ctx_, "C:\\Games\\X", "C:/Games//X/").message, "Перенос не требуется");
    // On a case-insensitive drive the lowercase target already exists as the source itself, so
    // relocate_dir fails with the exists message instead of renaming.
    const auto same_folder = commands::relocate_dir(ctx_, "C:\\Games\\X", "C:\\games\\x");
    EXPECT_FALSE(same_folder.success);
    EXPECT_EQ(same_folder.message, "Целевая папка уже существует: C:\\games\\x");
    // A missing source is reported as not found even when source and target are equal.
    EXPECT_EQ(commands::relocate_dir(ctx_, "C:\\Games\\Missing", "C:\\Games\\Missing").message,
              "Папка не найдена: C:\\Games\\Missing");

    // Neither Новая nor Deep exists, so the move must create the missing parents. The message
    // joins source and target with an arrow.
    const auto moved = commands::relocate_dir(ctx_, "C:\\Games\\X", "C:\\KORVELIN\\Новая\\Deep\\X");
    EXPECT_TRUE(moved.success) << moved.message;
    EXPECT_EQ(moved.message, "Перенесено: C:\\Games\\X → C:\\KORVELIN\\Новая\\Deep\\X");
    EXPECT_TRUE(wintest::path_exists("C:\\KORVELIN\\Новая\\Deep\\X\\bin\\game.exe"));
    EXPECT_FALSE(wintest::path_exists("C:\\Games\\X"));
}

// Another file system is another volume: the rename fails there and nothing is copied.
TEST_F(DriveFolders, RelocateDirNeverCopies) {
    const std::string other_volume = "Z:\\dev\\shm";
    if (!wintest::path_exists(other_volume)) GTEST_SKIP() << "no second file system visible to Wine";
    wintest::make_dirs("C:\\Games\\X");
    // The process id keeps the target name distinct between concurrent runs.
    const std::string to = other_volume + "\\korvelin-relocated-" + std::to_string(GetCurrentProcessId());
    const auto result = commands::relocate_dir(ctx_, "C:\\Games\\X", to);
    EXPECT_FALSE(result.success);
    // rfind at position 0 is a starts-with check: the message must begin with the failure text
    // naming both paths, followed by the system's text.
    EXPECT_EQ(result.message.rfind("Не удалось перенести C:\\Games\\X → " + to + ": ", 0), 0u) << result.message;
    EXPECT_NE(result.message.find("(os error 17)"), std::string::npos) << result.message;
    // The target is not created and the source stays, so no partial copy is left behind.
    EXPECT_FALSE(wintest::path_exists(to));
    EXPECT_TRUE(wintest::path_exists("C:\\Games\\X"));
}

TEST_F(DriveFolders, MoveExeToDirTakesTheUninstallerAlong) {
    // C:\TOOL\app.exe lies in a folder of the drive root, where find_installed_exe looks.
    wintest::make_dirs("C:\\TOOL");
    wintest::write_file("C:\\TOOL\\app.exe", "app");
    wintest::write_file("C:\\TOOL\\uninstall.exe", "uninstaller");
    // The uninstaller beside the executable moves with it. The message gives the target file path,
    // built from the target folder and the executable's name.
    const auto moved = commands::move_exe_to_dir(ctx_, "C:\\TOOL\\app.exe", "C:\\KORVELIN\\x");
    EXPECT_TRUE(moved.success);
    EXPECT_EQ(moved.message, "Перенесено: C:\\TOOL\\app.exe → C:\\KORVELIN\\x\\app.exe");
    EXPECT_EQ(wintest::read_file("C:\\KORVELIN\\x\\app.exe"), "app");
    EXPECT_EQ(wintest::read_file("C:\\KORVELIN\\x\\uninstall.exe"), "uninstaller");

    // A held uninstaller at the target does not change the answer; the executable is replaced.
    wintest::write_file("C:\\TOOL\\app.exe", "app 2");
    wintest::write_file("C:\\TOOL\\uninstall.exe", "uninstaller 2");
    // Sharing mode 0 stops the target uninstaller from being replaced while the handle is open.
    HANDLE held = CreateFileW(L"C:\\KORVELIN\\x\\uninstall.exe", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The target folder is given with a trailing backslash, yet the message shows a single
    // separator.
    const auto again = commands::move_exe_to_dir(ctx_, "C:\\TOOL\\app.exe", "C:\\KORVELIN\\x\\");
    CloseHandle(held);
    EXPECT_TRUE(again.success);
    EXPECT_EQ(again.message, "Перенесено: C:\\TOOL\\app.exe → C:\\KORVELIN\\x\\app.exe");
    EXPECT_EQ(wintest::read_file("C:\\KORVELIN\\x\\app.exe"), "app 2");
    // The source uninstaller stays put because the held copy at the target could not be replaced,
    // yet the result still reports success.
    EXPECT_EQ(wintest::read_file("C:\\TOOL\\uninstall.exe"), "uninstaller 2");

    EXPECT_EQ(commands::move_exe_to_dir(ctx_, "C:\\TOOL\\gone.exe", "C:\\KORVELIN\\y").message,
              "Файл не найден: C:\\TOOL\\gone.exe");
    // A missing executable fails without creating the target folder.
    EXPECT_FALSE(wintest::path_exists("C:\\KORVELIN\\y"));
}

TEST_F(DriveFolders, InstalledQueriesReadTheFolder) {
    TempDir product;
    const std::string versioned = wintest::programs_folder() + "\\" VERSIONED_PROGRAM;
    // Setup.exe, install.exe and uninstall.exe alone do not make the folder count as installed.
    for (const char* name : {"Setup.exe", "install.exe", "uninstall.exe"}) wintest::write_file(product / name, "x");
    EXPECT_FALSE(commands::is_installed(ctx_, product.path()));
    wintest::make_dirs(product / "bin");
    CopyFileW(wintest::wide(versioned).c_str(), wintest::wide(product / "bin\\app.exe").c_str(), FALSE);
    // With an explicit relative executable, the version comes from the copy under bin, whose fixed
    // file version is 1.0.7.0.
    EXPECT_EQ(commands::get_installed_version(ctx_, product.path(), std::string("bin\\app.exe")), "1.0.7.0");

    CopyFileW(wintest::wide(versioned).c_str(), wintest::wide(product / "GAME.EXE").c_str(), FALSE);
    EXPECT_TRUE(commands::is_installed(ctx_, product.path()));
    // Without a catalog executable, the version comes from an executable found in the given
    // folder, whether that is the product folder or bin.
    EXPECT_EQ(commands::get_installed_version(ctx_, product.path(), std::nullopt), "1.0.7.0");
    EXPECT_EQ(commands::get_installed_version(ctx_, product / "bin", std::nullopt), "1.0.7.0");
    wintest::write_file(product / "Alpha.exe", "no resource");  // first in name order now
    // Alpha.exe has no version resource and now sorts first by name, and the answer becomes empty
    // even though the catalog path still names the versioned copy.
    EXPECT_EQ(commands::get_installed_version(ctx_, product.path(), std::string("bin\\app.exe")), "");
    // A file path is not a product folder.
    EXPECT_FALSE(commands::is_installed(ctx_, product / "GAME.EXE"));

    // The catalog's executable is read only inside the product's folder.
    TempDir other;
    wintest::make_dirs(other / "inner");
    CopyFileW(wintest::wide(versioned).c_str(), wintest::wide(other / "app.exe").c_str(), FALSE);
    const std::string outside = other / "app.exe";
    // Each candidate escapes the inner folder: an absolute path, parent steps with either
    // separator, a root-relative path made by dropping the first two characters, and that same
    // path with a lowercase drive. Each must give an empty version, although all of them reach a
    // file with version 1.0.7.0.
    for (const std::string& executable : {outside, std::string("..\\app.exe"), std::string("inner\\..\\..\\app.exe"),
                                          std::string("../app.exe"), outside.substr(2), "c:" + outside.substr(2)})
        EXPECT_EQ(commands::get_installed_version(ctx_, other / "inner", executable), "") << executable;
}

TEST_F(DriveFolders, FindInstalledExeAnswersTheProbedPath) {
    TempDir local;
    // LOCALAPPDATA points at a temporary folder, so the Programs probe stays under the test's
    // control.
    ctx_.env = Env::with_vars({{"LOCALAPPDATA", local.path()}});
    wintest::make_dirs("C:\\KORVELIN");
    wintest::write_file("C:\\KORVELIN\\Foo.exe", "x");
    // The answer is the lowercased probed path, not the name as stored on disk.
    EXPECT_EQ(commands::find_installed_exe(ctx_, "Foo"), "C:\\KORVELIN\\foo.exe");
    DeleteFileW(L"C:\\KORVELIN\\Foo.exe");

    wintest::make_dirs(local / "Programs\\Foo.EXE");
    wintest::write_file(local / "Programs\\Foo.EXE\\FOO.EXE.EXE", "x");
    // The name is used whole, so "Foo.EXE" probes Programs\foo.exe\foo.exe.exe under LOCALAPPDATA,
    // lowercased after the variable's value.
    EXPECT_EQ(commands::find_installed_exe(ctx_, "Foo.EXE"), local / "Programs\\Foo.EXE\\foo.exe.exe");

    wintest::make_dirs("C:\\TOOL");
    wintest::write_file("C:\\TOOL\\tool.exe", "x");
    // A folder at the drive root named like the program is probed too, and it is again answered in
    // lower case.
    EXPECT_EQ(commands::find_installed_exe(ctx_, "tool"), "C:\\tool\\tool.exe");
    EXPECT_EQ(commands::find_installed_exe(ctx_, "nothing-like-it"), "");
    // A name that is not one plain file name finds nothing, though each of these would have
    // probed C:\\TOOL\\tool.exe.
    for (const char* name : {"C:\\TOOL\\TOOL", "C:\\TOOL\\tool.exe", "C:TOOL\\tool", "TOOL\\tool", "TOOL/tool",
                             "\\TOOL\\tool", "..\\..\\..\\TOOL\\tool", "/TOOL/tool"})
        EXPECT_EQ(commands::find_installed_exe(ctx_, name), "") << name;
    // Nor does move_exe_to_dir take what the search could not have answered.
    wintest::write_file("C:\\TOOL\\deeper.txt", "x");
    // Each refusal message starts with the cancellation text, the given path and a dash. Nothing
    // moves: tool.exe stays and C:\KORVELIN\x is never created.
    for (const char* path : {"C:\\TOOL\\deeper.txt", "C:\\TOOL\\Tool.exe"}) {
        const auto refused = commands::move_exe_to_dir(ctx_, path, "C:\\KORVELIN\\x");
        EXPECT_FALSE(refused.success) << path;
        EXPECT_EQ(refused.message.rfind(std::string("Перенос отменён: ") + path + " — ", 0), 0u) << refused.message;
    }
    EXPECT_TRUE(wintest::path_exists("C:\\TOOL\\tool.exe"));
    EXPECT_FALSE(wintest::path_exists("C:\\KORVELIN\\x"));
}

TEST_F(DriveFolders, DownloadsSizeInWholeMebibytes) {
    // Without the downloads folder the size is 0 rather than an error.
    EXPECT_EQ(commands::downloads_dir_size(ctx_), 0u);  // no folder
    wintest::make_dirs("C:\\KORVELIN\\downloads\\nested");
    // The two files total 1047575 + 1000 = 1048575 bytes, one short of a mebibyte, so with the
    // nested file counted the sum still rounds down to 0.
    wintest::write_sized_file("C:\\KORVELIN\\downloads\\a.bin", 1048575 - 1000);
    wintest::write_sized_file("C:\\KORVELIN\\downloads\\nested\\b.bin", 1000);
    EXPECT_EQ(commands::downloads_dir_size(ctx_), 0u);
    wintest::write_sized_file("C:\\KORVELIN\\downloads\\nested\\c.bin", 1);
    // One more byte makes 1048576, exactly 1 MiB.
    EXPECT_EQ(commands::downloads_dir_size(ctx_), 1u);
}

// A junction to a large folder adds nothing. Wine (at least up to 8) cannot create one, so the
// case runs where the system can; the listing rule itself is checked in platform_win32_test.
TEST_F(DriveFolders, JunctionsAreNotFollowed) {
    wintest::make_dirs("C:\\KORVELIN\\downloads\\junction");
    wintest::make_dirs("C:\\Games\\Big");
    // 5u << 20 is 5 MiB, so following the junction would raise the size to 5.
    wintest::write_sized_file("C:\\Games\\Big\\big.bin", 5u << 20);
    // The folder is opened for writing with backup semantics and without following a reparse
    // point, because FSCTL_SET_REPARSE_POINT needs a handle to the folder itself.
    HANDLE folder = CreateFileW(L"C:\\KORVELIN\\downloads\\junction", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    const std::wstring substitute = L"\\??\\C:\\Games\\Big";
    const std::wstring printed = L"C:\\Games\\Big";
    // The buffer follows the mount-point reparse layout: an 8-byte header, four 16-bit offsets and
    // lengths, then both names, each with a terminator. For these 16- and 12-character names that
    // is 16 + 30 × 2 = 76 bytes.
    std::vector<unsigned char> buffer(8 + 8 + (substitute.size() + printed.size() + 2) * 2, 0);
    // Writes a 16-bit value little-endian, low byte first.
    auto put16 = [&](std::size_t at, std::size_t value) {
        buffer[at] = static_cast<unsigned char>(value);
        buffer[at + 1] = static_cast<unsigned char>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    // The data length leaves out the 8-byte header: 76 − 8 = 68.
    put16(4, buffer.size() - 8);
    put16(8, 0);
    // The substitute name starts at offset 0 of the name area and is 32 bytes long. The printed
    // name starts after it and its terminator, at 34, and is 24 bytes long.
    put16(10, substitute.size() * 2);
    put16(12, (substitute.size() + 1) * 2);
    put16(14, printed.size() * 2);
    // The names are copied without terminators; the zero-filled buffer supplies them.
    std::memcpy(buffer.data() + 16, substitute.data(), substitute.size() * 2);
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * 2, printed.data(), printed.size() * 2);
    DWORD returned = 0;
    const BOOL made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    // The handle is closed before the skip, so a failed creation leaves no folder open.
    CloseHandle(folder);
    if (!made) GTEST_SKIP() << "this system cannot create junctions (error " << GetLastError() << ")";
    // The big file is now reachable through the junction, so a size of 0 shows that the walk does
    // not enter it.
    ASSERT_TRUE(wintest::path_exists("C:\\KORVELIN\\downloads\\junction\\big.bin"));
    EXPECT_EQ(commands::downloads_dir_size(ctx_), 0u);
}

}  // namespace
}  // namespace korvelin
