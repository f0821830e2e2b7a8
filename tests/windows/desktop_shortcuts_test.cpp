// Shortcut files made through the shell on the user's and the public desktop: which of them
// belong to a product, and their removal by remove_desktop_shortcuts and uninstall_product.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/installs/shortcuts.h"
#include "commands/installs/uninstall.h"
#include "support/windows_test.h"

namespace korvelin {
namespace {

using wintest::TempDir;
using Paths = std::vector<std::string>;

// Uppercases ASCII letters only; every other byte, including each byte of a UTF-8 sequence, is
// left as it is. It is used to build paths that differ from real ones by case alone.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    return text;
}

// The order of found shortcuts is checked only where a test says so; every other comparison sorts
// both sides first.
Paths sorted(Paths paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

class DesktopShortcuts : public ::testing::Test {
protected:
    // Whether C:\KORVELIN existed beforehand is recorded, so that TearDown removes the root only
    // when a test created it. The product folder must start absent.
    void SetUp() override {
        wintest::clear_desktops();
        user_ = wintest::user_desktop();
        public_ = wintest::public_desktop();
        ASSERT_FALSE(user_.empty());
        ASSERT_FALSE(public_.empty());
        root_existed_ = wintest::path_exists("C:\\KORVELIN");
        ASSERT_FALSE(wintest::path_exists("C:\\KORVELIN\\prod"));
    }
    void TearDown() override {
        wintest::clear_desktops();
        wintest::remove_all("C:\\KORVELIN\\prod");
        if (!root_existed_) wintest::remove_all("C:\\KORVELIN");
    }

    std::string on_user(const std::string& name) const { return user_ + "\\" + name; }
    std::string on_public(const std::string& name) const { return public_ + "\\" + name; }
    // The name and extra folders go straight to find_desktop_shortcuts, with the fixture context's
    // environment.
    Paths find(const std::string& name, const Paths& folders) {
        return commands::find_desktop_shortcuts(ctx_.env, name, folders);
    }

    TempDir appdata_;
    // Members initialise in declaration order, so appdata_ is already made when its path is handed
    // to the context here.
    commands::Context ctx_ = wintest::context_with_appdata(appdata_.path());
    std::string user_, public_;
    bool root_existed_ = false;
};

// The launcher's own shortcut has its target path uppercased, and it must still be left out.
// Other.lnk is expected in every result below, whatever the name or folders.
TEST_F(DesktopShortcuts, FolderRootAndNameRules) {
    wintest::create_shortcut(on_user("Korvelin Launcher.lnk"), upper(wintest::own_path()));
    wintest::create_shortcut(on_user("Other.lnk"), "C:\\KORVELIN\\other\\bin\\other.exe");
    wintest::create_shortcut(on_user("Tool.lnk"), "C:\\KORVELIN\\tool.exe");
    wintest::create_shortcut(on_user("X bin.lnk"), "D:\\Games\\X\\bin\\a.exe");
    wintest::create_shortcut(on_user("X slash.lnk"), "d:\\games\\x\\");
    wintest::create_shortcut(on_user("X upper.lnk"), "D:\\GAMES\\X");
    wintest::create_shortcut(on_user("XY.lnk"), "D:\\Games\\XY\\a.exe");
    wintest::create_shortcut(on_user("Notebook Pro.lnk"), "C:\\KORVELIN\\n.exe");
    wintest::create_shortcut(on_user("MY NOTES.LNK"), "c:\\korvelin\\m.exe");
    // A file named .lnk that is not a shell link, and an internet shortcut with another extension.
    wintest::write_file(on_user("Broken Note.lnk"), "not a shell link");
    wintest::write_file(on_user("Note.url"), "[InternetShortcut]\r\nURL=https://example.org/\r\n");
    wintest::create_shortcut(on_public("Notebook Pro.lnk"), "C:\\KORVELIN\\n.exe");
    // Other programs' shortcuts named like a product, and a folder named like a shortcut.
    wintest::create_shortcut(on_user("Google Chrome.lnk"), "C:\\Program Files\\Google\\Chrome\\chrome.exe");
    // The names here contain "go", "Go" or a product name, but none of them targets anything
    // inside C:\KORVELIN. C:\KORVELINX only shares its first letters with the root.
    wintest::create_shortcut(on_user("Mongo Compass.lnk"), "%LOCALAPPDATA%\\MongoDBCompass\\compass.exe");
    wintest::create_shortcut(on_user("cargo-docs.lnk"), "C:\\KORVELINX\\cargo\\cargo.exe");
    wintest::make_dirs(on_user("folder-go.lnk"));

    // The launcher itself never, though its name matches; the root rule selects for everyone.
    EXPECT_EQ(find("Korvelin", {}), Paths{on_user("Other.lnk")});
    // None of the shortcuts whose names contain "go" is selected; only Other.lnk comes back.
    EXPECT_EQ(find("Go", {}), Paths{on_user("Other.lnk")});
    // "Zzz" matches no name, so anything beyond Other.lnk is chosen by the folder: Chrome's target
    // lies under Program Files\Google.
    EXPECT_EQ(sorted(find("Zzz", {"C:\\Program Files\\Google"})),
              sorted({on_user("Other.lnk"), on_user("Google Chrome.lnk")}));
    // Targets inside D:\Games\X are all chosen: one in a subfolder, one with a trailing separator
    // in lower case, and one equal to the folder in upper case. XY.lnk shares the prefix
    // "D:\Games\X" without being inside the folder, and is not chosen.
    EXPECT_EQ(sorted(find("Zzz", {"D:\\Games\\X"})),
              sorted({on_user("Other.lnk"), on_user("X bin.lnk"), on_user("X slash.lnk"), on_user("X upper.lnk")}));
    // Written with forward slashes, the same folder selects none of the X shortcuts.
    EXPECT_EQ(find("Zzz", {"D:/Games/X"}), Paths{on_user("Other.lnk")});
    // An empty name with the root folder picks every target directly in it, including a lower-case
    // target and the public desktop's shortcut. Chrome, X and cargo-docs targets are not picked.
    EXPECT_EQ(sorted(find("", {"C:\\KORVELIN\\"})),
              sorted({on_user("Other.lnk"), on_user("Tool.lnk"), on_user("Notebook Pro.lnk"), on_user("MY NOTES.LNK"),
                      on_public("Notebook Pro.lnk")}));

    // By name, also for a file that does not load; the public desktop's come last.
    const Paths by_name = find("Note", {});
    // The five are Broken Note, MY NOTES, Notebook Pro on both desktops, and Other; Note.url is
    // not among them.
    ASSERT_EQ(by_name.size(), 5u);
    // Only the public desktop's position is fixed, at the end, so the user's four are compared
    // after sorting.
    EXPECT_EQ(by_name.back(), on_public("Notebook Pro.lnk"));
    EXPECT_EQ(sorted(Paths(by_name.begin(), by_name.end() - 1)),
              sorted({on_user("Broken Note.lnk"), on_user("MY NOTES.LNK"), on_user("Notebook Pro.lnk"),
                      on_user("Other.lnk")}));
}

// The message lists each removed path on its own line, the user's desktop before the public one.
// An unrelated shortcut is kept.
TEST_F(DesktopShortcuts, RemoveDesktopShortcutsDeletesReadOnlyOnesToo) {
    wintest::create_shortcut(on_user("Editor.lnk"), "C:\\KORVELIN\\editor.exe");
    wintest::create_shortcut(on_public("Editor Tools.lnk"), "C:\\KORVELIN\\tools.exe");
    wintest::create_shortcut(on_user("Unrelated.lnk"), "C:\\Elsewhere\\other.exe");
    // This sets the attribute set to read-only alone, so deleting that shortcut needs more than a
    // plain delete.
    SetFileAttributesW(wintest::wide(on_public("Editor Tools.lnk")).c_str(), FILE_ATTRIBUTE_READONLY);

    // A lower-case "editor" still picks Editor.lnk and Editor Tools.lnk. An empty folder string is
    // passed here, and std::nullopt below.
    const auto removed = commands::remove_desktop_shortcuts(ctx_, "editor", std::string());
    EXPECT_TRUE(removed.success) << removed.message;
    EXPECT_EQ(removed.message, "Удалены ярлыки:\n" + on_user("Editor.lnk") + "\n" + on_public("Editor Tools.lnk"));
    EXPECT_FALSE(wintest::path_exists(on_public("Editor Tools.lnk")));
    EXPECT_TRUE(wintest::path_exists(on_user("Unrelated.lnk")));

    // Finding nothing counts as success, with its own message.
    const auto none = commands::remove_desktop_shortcuts(ctx_, "editor", std::nullopt);
    EXPECT_TRUE(none.success);
    EXPECT_EQ(none.message, "Ярлыков не найдено");
}

// The message starts with "Удалено:" and lists the shortcuts, then the folder. The log gets
// exactly two lines: the start, and the list joined by commas.
TEST_F(DesktopShortcuts, UninstallRemovesShortcutsThenTheFolder) {
    wintest::make_dirs("C:\\KORVELIN\\prod\\data");
    wintest::write_file("C:\\KORVELIN\\prod\\prod.exe", "x");
    wintest::create_shortcut(on_user("Prod.lnk"), "C:\\KORVELIN\\prod\\prod.exe");
    wintest::create_shortcut(on_public("Prod.lnk"), "C:\\KORVELIN\\prod\\prod.exe");

    const auto result = commands::uninstall_product(ctx_, "C:\\KORVELIN\\prod", "Prod");
    EXPECT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message,
              "Удалено:\n" + on_user("Prod.lnk") + "\n" + on_public("Prod.lnk") + "\nC:\\KORVELIN\\prod");
    EXPECT_FALSE(wintest::path_exists("C:\\KORVELIN\\prod"));
    const auto lines = wintest::log_lines(appdata_.path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO Удаление продукта: dir=C:\\KORVELIN\\prod, name=Prod");
    EXPECT_EQ(lines[1], "INFO Удаление завершено: " + on_user("Prod.lnk") + ", " + on_public("Prod.lnk") +
                            ", C:\\KORVELIN\\prod");

    // A second removal with nothing left fails, and it is logged as an ERROR line.
    const auto nothing = commands::uninstall_product(ctx_, "C:\\KORVELIN\\prod", "Prod");
    EXPECT_FALSE(nothing.success);
    EXPECT_EQ(nothing.message, "Нечего удалять: продукт не установлен");
    EXPECT_EQ(wintest::log_lines(appdata_.path()).back(), "ERROR Удаление: нечего удалять (продукт не установлен)");
}

// The order returned by find is the order of deletion. The first shortcut goes, removal stops at
// the held second one, and the third and the folder stay.
TEST_F(DesktopShortcuts, UninstallStopsAtAHeldShortcut) {
    wintest::make_dirs("C:\\KORVELIN\\prod");
    for (const char* name : {"Prod A.lnk", "Prod B.lnk", "Prod C.lnk"})
        wintest::create_shortcut(on_user(name), "C:\\KORVELIN\\prod.exe");
    const Paths order = find("prod", {});
    ASSERT_EQ(order.size(), 3u);
    // The share mode lacks FILE_SHARE_DELETE, so deleting this shortcut fails with the sharing
    // violation, code 32, while the handle is open.
    HANDLE held = CreateFileW(wintest::wide(order[1]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto result = commands::uninstall_product(ctx_, "C:\\KORVELIN\\prod", "prod");
    CloseHandle(held);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message.rfind("Не удалось удалить ярлык " + order[1] + ": ", 0), 0u) << result.message;
    EXPECT_NE(result.message.find("(os error 32)"), std::string::npos) << result.message;
    EXPECT_FALSE(wintest::path_exists(order[0]));
    EXPECT_TRUE(wintest::path_exists(order[1]));
    EXPECT_TRUE(wintest::path_exists(order[2]));
    EXPECT_TRUE(wintest::path_exists("C:\\KORVELIN\\prod"));
    // No completion line and no error line are written after the failure.
    EXPECT_EQ(wintest::log_lines(appdata_.path()).size(), 1u);  // the start line only
}

// The shortcut is removed before the folder fails. The message names the folder, then the file
// that could not go with its os error, then a hint that the product may be running.
TEST_F(DesktopShortcuts, UninstallOfARunningProductLeavesThePartlyEmptiedFolder) {
    wintest::make_dirs("C:\\KORVELIN\\prod");
    wintest::write_file("C:\\KORVELIN\\prod\\in use.dat", "x");
    wintest::create_shortcut(on_user("Prod.lnk"), "C:\\KORVELIN\\prod\\prod.exe");
    HANDLE held = CreateFileW(L"C:\\KORVELIN\\prod\\in use.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    const auto result = commands::uninstall_product(ctx_, "C:\\KORVELIN\\prod", "Prod");
    CloseHandle(held);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message.rfind("Не удалось удалить папку C:\\KORVELIN\\prod: C:\\KORVELIN\\prod\\in use.dat: ", 0),
              0u)
        << result.message;
    EXPECT_TRUE(result.message.ends_with(" (os error 32) (продукт запущен?)")) << result.message;
    EXPECT_FALSE(wintest::path_exists(on_user("Prod.lnk")));
    // Only the held file is expected to remain; the comment's "partly emptied" folder keeps it.
    EXPECT_TRUE(wintest::path_exists("C:\\KORVELIN\\prod\\in use.dat"));
}

// Each of these is refused: a drive with and without a separator, the root in any case and with a
// trailing separator, and the downloads folder spelt with another case. remove_desktop_shortcuts
// refuses the same folders, so the Notepad shortcut survives.
TEST_F(DesktopShortcuts, DrivesAndTheFixedRootAreNeverRemoved) {
    wintest::make_dirs("C:\\KORVELIN\\downloads");
    wintest::create_shortcut(on_user("Anything.lnk"), "C:\\Windows\\notepad.exe");
    for (const char* folder : {"C:\\", "C:", "C:\\KORVELIN", "c:\\korvelin\\", "C:\\KORVELIN\\Downloads"}) {
        const auto result = commands::uninstall_product(ctx_, folder, "Anything");
        EXPECT_FALSE(result.success) << folder;
        EXPECT_EQ(result.message.rfind(std::string("Удаление отменено: папка ") + folder, 0), 0u) << result.message;
        EXPECT_FALSE(commands::remove_desktop_shortcuts(ctx_, "Anything", std::string(folder)).success) << folder;
    }
    EXPECT_TRUE(wintest::path_exists(on_user("Anything.lnk")));
    EXPECT_TRUE(wintest::path_exists("C:\\KORVELIN"));
}

// The profile comes from USERPROFILE in the context's own environment. The profile, every folder
// above it, and the profile in upper case are all refused by both commands.
TEST_F(DesktopShortcuts, TheProfileFolderAndTheFoldersAboveItAreNeverRemoved) {
    TempDir top;
    const std::string profile = top / "Users\\u";
    wintest::make_dirs(profile + "\\Documents");
    wintest::write_file(profile + "\\Documents\\letter.txt", "keep");
    commands::Context ctx;
    ctx.env = Env::with_vars({{"APPDATA", appdata_.path()}, {"USERPROFILE", profile}});
    wintest::create_shortcut(on_user("Anything.lnk"), profile + "\\Documents\\letter.txt");
    for (const std::string& folder :
         {top / "Users", top / "users\\", top.path(), profile + "\\..", top / "Users\\v\\..", upper(profile)}) {
        // top/Users/v/.. lands on Users without ever naming v's profile, and is still refused.
        const auto result = commands::uninstall_product(ctx, folder, "Anything");
        EXPECT_FALSE(result.success) << folder;
        // A path that climbs with ".." is turned down for that alone.
        const std::string refusal = folder.find("..") != std::string::npos ? "Путь отклонён: "
                                                                           : "Удаление отменено: папка ";
        // Paths containing ".." get the "Путь отклонён" refusal; the rest name the folder in the
        // refusal.
        EXPECT_EQ(result.message.rfind(refusal + folder, 0), 0u) << result.message;
        EXPECT_FALSE(commands::remove_desktop_shortcuts(ctx, "Anything", folder).success) << folder;
    }
    EXPECT_EQ(wintest::read_file(profile + "\\Documents\\letter.txt"), "keep");
    EXPECT_TRUE(wintest::path_exists(on_user("Anything.lnk")));
}

// When a file stands at the product path, the answer says so and nothing is touched: not the file,
// and not the shortcut aimed at it.
TEST_F(DesktopShortcuts, AFileIsNoProductFolder) {
    wintest::make_dirs("C:\\KORVELIN");
    wintest::write_file("C:\\KORVELIN\\prod", "not a folder");
    wintest::create_shortcut(on_user("Prod.lnk"), "C:\\KORVELIN\\prod");
    const auto result = commands::uninstall_product(ctx_, "C:\\KORVELIN\\prod", "Prod");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              "Удаление отменено: C:\\KORVELIN\\prod — это не папка продукта, а файл; ничего не удалено");
    EXPECT_EQ(wintest::read_file("C:\\KORVELIN\\prod"), "not a folder");
    EXPECT_TRUE(wintest::path_exists(on_user("Prod.lnk")));
}

}  // namespace
}  // namespace korvelin
