// The Windows backend's own rules: text at the UTF-16 boundary, path joins, file operations,
// listing kinds, version resources, variables.
#include <gtest/gtest.h>

#include "env.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/pe_version.h"
#include "platform/text.h"
#include "platform/version_resource.h"
#include "platform/win32/find_data.h"
#include "platform/win32/wide_text.h"
#include "support/windows_test.h"

namespace korvelin {
namespace {

using namespace platform;
using wintest::TempDir;

// Each lone surrogate, high or low, becomes one U+FFFD while the letters around it survive. Only a
// high unit followed by a low one decodes, here to U+1F600. is_valid_wide answers false as soon as
// one unpaired unit is present.
TEST(WideText, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::wstring lone_high = {L'a', static_cast<wchar_t>(0xD83D), L'b'};
    const std::wstring lone_low = {static_cast<wchar_t>(0xDE00), L'c'};
    const std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    EXPECT_EQ(win32::from_wide(lone_high),
              "a\uFFFD"
              "b");
    EXPECT_EQ(win32::from_wide(lone_low),
              "\uFFFD"
              "c");
    EXPECT_EQ(win32::from_wide(pair), "\U0001F600");
    EXPECT_EQ(win32::from_wide(L"Игры"), "Игры");
    EXPECT_FALSE(win32::is_valid_wide(lone_high));
    EXPECT_TRUE(win32::is_valid_wide(pair));
}

TEST(WideText, IllFormedUtf8BecomesReplacementCharacters) {
    // The emoji takes two UTF-16 units, a high surrogate and then a low one, which is the same
    // pair that from_wide decodes above.
    EXPECT_EQ(win32::to_wide("\U0001F600"), (std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}));
    // Each maximal ill-formed part is one U+FFFD: a cut sequence, a lone continuation byte,
    // an encoded surrogate, an overlong form.
    EXPECT_EQ(valid_text("a\xE2\x82"), "a\uFFFD");
    EXPECT_EQ(valid_text("\x80x"), "\uFFFDx");
    // An encoded surrogate is not one ill-formed part: ED cannot start a valid sequence with A0
    // after it, so each of the three bytes turns into its own replacement character.
    EXPECT_EQ(valid_text("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");
    // The overlong form likewise gives one replacement per byte, not one for the pair.
    EXPECT_EQ(valid_text("\xC0\xAF"), "\uFFFD\uFFFD");
    EXPECT_EQ(valid_text("Привет"), "Привет");
}

TEST(WideText, LowerCasingIsTheFullUnicodeMapping) {
    // Cyrillic and Latin capitals are both lowered, while backslashes and dots pass through
    // unchanged, so the function can be applied to whole paths.
    EXPECT_EQ(lower_text("C:\\KORVELIN\\Игры\\GAME.EXE"), "c:\\korvelin\\игры\\game.exe");
    EXPECT_EQ(lower_text("\u0130"), "i\u0307");  // one capital, two small letters
    EXPECT_EQ(lower_text("ΟΔΟΣ"), "οδος");       // final sigma
    // A sigma followed by another letter lowers to the ordinary σ, so the choice between σ and ς
    // depends on where the letter stands in the word.
    EXPECT_EQ(lower_text("ΣΑ"), "σα");
    EXPECT_EQ(lower_text("ÀÉÎ Ё"), "àéî ё");
}

// In these cases join_path adds a backslash only when the left side lacks a trailing separator. An
// absolute right side replaces the left, a rooted right side keeps only the left's drive, and a
// bare drive joins with nothing between.
TEST(WindowsPaths, JoinsWithOneBackslash) {
    struct Case {
        const char *left, *right, *joined;
    } cases[] = {
        {"C:\\KORVELIN", "downloads", "C:\\KORVELIN\\downloads"},
        {"C:\\KORVELIN\\", "x", "C:\\KORVELIN\\x"},
        {"C:/Games/", "x", "C:/Games/x"},
        {"C:\\KORVELIN", "", "C:\\KORVELIN\\"},
        {"C:\\KORVELIN", "D:\\Tools\\foo.exe", "D:\\Tools\\foo.exe"},
        {"C:\\KORVELIN", "\\\\server\\share\\a", "\\\\server\\share\\a"},
        {"C:\\KORVELIN", "bin\\app.exe", "C:\\KORVELIN\\bin\\app.exe"},
        {"C:\\KORVELIN", "\\top.exe", "C:\\top.exe"},
        {"C:", "x", "C:x"},
    };
    // The streamed operands name the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(join_path(c.left, c.right), c.joined) << c.left << " + " << c.right;
    EXPECT_TRUE(is_absolute_path("C:\\x"));
    EXPECT_TRUE(is_absolute_path("\\\\server\\share"));
    // "C:x" is relative to that drive's current folder and "\x" to the current drive's root, so
    // neither counts as absolute, although join_path still resolves "\top.exe" against the left's
    // drive.
    EXPECT_FALSE(is_absolute_path("C:x"));
    EXPECT_FALSE(is_absolute_path("\\x"));
    EXPECT_FALSE(is_absolute_path("bin\\app.exe"));
}

// Parents and names ignore a trailing separator and collapse doubled ones. A bare drive or a drive
// root has neither a parent nor a name, and a share root keeps its trailing backslash when it is
// the parent of its first entry.
TEST(WindowsPaths, ParentsAndNames) {
    struct Case {
        const char *path, *parent, *name;
    } cases[] = {
        {"C:\\Apps\\X\\app.exe", "C:\\Apps\\X", "app.exe"},
        {"D:\\New\\Deep\\Place\\", "D:\\New\\Deep", "Place"},
        {"C:/Games//X", "C:/Games", "X"},
        {"C:\\x", "C:\\", "x"},
        {"C:\\", "", ""},
        {"C:", "", ""},
        {"app.exe", "", "app.exe"},
        {"\\\\server\\share\\x", "\\\\server\\share\\", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parent_of(c.path), c.parent) << c.path;
        EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
    }
    // With no variables set, the install root falls back to C:\KORVELIN, and the downloads folder
    // sits directly beneath it.
    EXPECT_EQ(install_root(Env::with_vars({})), "C:\\KORVELIN");
    EXPECT_EQ(downloads_dir(Env::with_vars({})), "C:\\KORVELIN\\downloads");
    EXPECT_EQ(kSeparator, '\\');
}

TEST(WindowsFiles, CreateRenameDeleteAndRemove) {
    TempDir temp;
    // A three-level Cyrillic path checks that create_dirs builds every missing level through the
    // UTF-16 boundary.
    const std::string deep = temp / "Новая\\Deep\\Place";
    ASSERT_TRUE(create_dirs(deep).ok());
    EXPECT_TRUE(create_dirs(deep + "\\").ok());  // already there: no error
    EXPECT_TRUE(exists(deep));
    EXPECT_TRUE(exists(temp / "НОВАЯ\\deep"));  // the file system ignores case

    wintest::write_file(temp / "file.txt", "x");
    // create_dirs over an existing file fails, and the error text carries the system's error
    // number in the form " (os error N)".
    const auto on_file = create_dirs(temp / "file.txt");
    ASSERT_FALSE(on_file.ok());
    EXPECT_NE(on_file.error().find(" (os error 183)"), std::string::npos) << on_file.error();

    // A rename replaces an existing file of the target name.
    wintest::write_file(temp / "a.txt", "new");
    wintest::write_file(temp / "b.txt", "old");
    // rename_replacing succeeds over an existing target, and afterwards the source name is gone.
    ASSERT_TRUE(rename_replacing(temp / "a.txt", temp / "b.txt").ok());
    EXPECT_EQ(wintest::read_file(temp / "b.txt"), "new");
    EXPECT_FALSE(exists(temp / "a.txt"));
    // A folder never takes the place of another, not even of an empty one.
    wintest::make_dirs(temp / "from");
    wintest::write_file(temp / "from\\inside.txt", "in");
    wintest::make_dirs(temp / "empty");
    EXPECT_FALSE(rename_replacing(temp / "from", temp / "empty").ok());
    // The failed rename leaves the source folder and its contents untouched.
    EXPECT_EQ(wintest::read_file(temp / "from\\inside.txt"), "in");
    // A missing source fails with the system's number in the error text, and no target is created.
    const auto missing = rename_replacing(temp / "none.txt", temp / "c.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find(" (os error 2)"), std::string::npos) << missing.error();

    // A read-only file goes too; a folder is never deleted as a file.
    wintest::write_file(temp / "ro.lnk", "x");
    // The read-only attribute is set straight through the system call, so delete_file must remove
    // the file despite it.
    SetFileAttributesW(wintest::wide(temp / "ro.lnk").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(delete_file(temp / "ro.lnk").ok());
    EXPECT_FALSE(exists(temp / "ro.lnk"));
    // delete_file refuses a folder, and the folder stays.
    EXPECT_FALSE(delete_file(deep).ok());
    EXPECT_TRUE(exists(deep));

    // A tree with a read-only file inside.
    wintest::write_file(deep + "\\inner.txt", "x");
    SetFileAttributesW(wintest::wide(deep + "\\inner.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // remove_tree takes the whole Cyrillic tree, including the read-only file three levels down.
    ASSERT_TRUE(remove_tree(temp / "Новая", temp.path()).ok());
    EXPECT_FALSE(exists(temp / "Новая"));
}

TEST(WindowsFiles, HeldFilesAreReportedWithTheSystemsText) {
    TempDir temp;
    wintest::write_file(temp / "held.txt", "x");
    // The file is opened sharing reads only, so any attempt to delete it meets a sharing conflict
    // while the handle is open.
    HANDLE held = CreateFileW(wintest::wide(temp / "held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto refused = delete_file(temp / "held.txt");
    // The handle is closed before any assertion, so a failing ASSERT cannot leave the file held.
    CloseHandle(held);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find(" (os error 32)"), std::string::npos) << refused.error();
    // Once the handle is closed the same call succeeds, so the refusal came from the open handle
    // alone.
    EXPECT_TRUE(delete_file(temp / "held.txt").ok());
}

TEST(WindowsFiles, ListingGivesNamesKindsAndSizes) {
    TempDir temp;
    wintest::make_dirs(temp / "Папка");
    // 5000000000 exceeds 4294967295, the largest 32-bit value, so the size must be built from both
    // halves of the listing record.
    wintest::write_sized_file(temp / "файл.bin", 5000000000ull);  // above 32 bits
    const auto entries = list_dir(temp.path(), true);
    ASSERT_TRUE(entries.has_value());
    // The listing holds exactly the two created entries, with no "." or ".." records.
    ASSERT_EQ(entries->size(), 2u);
    for (const auto& entry : *entries) {
        if (entry.name == "Папка") {
            EXPECT_EQ(entry.kind, DirEntry::Kind::folder);
        } else {
            EXPECT_EQ(entry.name, "файл.bin");
            EXPECT_EQ(entry.kind, DirEntry::Kind::file);
            EXPECT_EQ(entry.size, 5000000000ull);
        }
    }
    // Listing a file or a missing path gives no value rather than an empty list.
    EXPECT_FALSE(list_dir(temp / "файл.bin").has_value());
    EXPECT_FALSE(list_dir(temp / "missing").has_value());
    // same_file matches despite different case and a trailing separator, and it tells a folder
    // from a file.
    EXPECT_TRUE(same_file(temp / "Папка", temp / "ПАПКА\\"));
    EXPECT_FALSE(same_file(temp / "Папка", temp / "файл.bin"));
}

// Wine reports no reparse tag in its listings, so the rule is checked on the listing record
// itself as Windows fills it.
TEST(WindowsFiles, NameSurrogateLinksAreNeverFolders) {
    // A directory with a reparse point is a link for the junction and symbolic-link tags, but it
    // stays a folder for the cloud placeholder tag. Without the reparse-point attribute, even the
    // junction tag yields a plain file.
    struct Case {
        DWORD attributes, tag;
        DirEntry::Kind kind;
    } cases[] = {
        {FILE_ATTRIBUTE_DIRECTORY, 0, DirEntry::Kind::folder},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0xA0000003, DirEntry::Kind::link},  // junction
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0xA000000C, DirEntry::Kind::link},  // symbolic link
        {FILE_ATTRIBUTE_REPARSE_POINT, 0xA000000C, DirEntry::Kind::link},                             // to a file
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0x9000601A,
         DirEntry::Kind::folder},                                          // cloud placeholder
        {FILE_ATTRIBUTE_REPARSE_POINT, 0x80000013, DirEntry::Kind::file},  // deduplicated
        {FILE_ATTRIBUTE_ARCHIVE, 0xA0000003, DirEntry::Kind::file},  // the tag means nothing without the attribute
    };
    for (const auto& c : cases) {
        // Only the attributes and dwReserved0, where the listing record carries the reparse tag,
        // are filled; every other field stays zero.
        WIN32_FIND_DATAW data{};
        data.dwFileAttributes = c.attributes;
        data.dwReserved0 = c.tag;
        EXPECT_EQ(win32::kind_of_find_data(data), c.kind) << std::hex << c.attributes << " " << c.tag;
    }
    WIN32_FIND_DATAW sized{};
    sized.nFileSizeHigh = 1;
    sized.nFileSizeLow = 5;
    // nFileSizeHigh holds the upper 32 bits, so the size is 1 × 4294967296 + 5 = 4294967301.
    EXPECT_EQ(win32::size_of_find_data(sized), (1ull << 32) + 5);
}

TEST(WindowsFiles, HeldPathsAreJudgedOnResolvedPaths) {
    TempDir temp;
    const std::string profile = temp / "Users\\Пользователь";
    wintest::make_dirs(profile);
    // holds_path answers true when the folder is the profile itself or one of its ancestors after
    // "..", "." and case are resolved; "Users\x\..\." resolves to Users. "Польз" is a string
    // prefix of the profile's name but not a whole component, so it does not hold the profile.
    const std::pair<std::string, bool> folders[] = {
        {profile, true},
        {temp / "USERS\\", true},
        {temp.path(), true},
        {profile + "\\..", true},
        {temp / "Users\\x\\..\\.", true},
        {"C:\\", true},
        {temp / "Users\\Польз", false},
        {profile + "\\Documents", false},
        {temp / "Other", false},
    };
    for (const auto& [folder, held] : folders) EXPECT_EQ(holds_path(folder, profile), held) << folder;
    // A path that does not exist yet is still judged by its resolved components, here under Users
    // reached through a differently cased name.
    EXPECT_TRUE(holds_path(temp / "Users", temp / "users\\missing\\deeper"));
}

TEST(WindowsFiles, RootsOfDrivesAndShares) {
    // A bare drive, a forward slash after the drive, a share root and a lone backslash all count
    // as roots; no folder below a root does.
    for (const char* root : {"C:\\", "C:", "c:/", "\\\\server\\share\\", "\\"})
        EXPECT_TRUE(is_filesystem_root(root)) << root;
    for (const char* other : {"C:\\KORVELIN", "C:\\Windows\\", "app"}) EXPECT_FALSE(is_filesystem_root(other)) << other;
}

TEST(VersionResource, FileVersionComesFromTheFixedInformation) {
    // VERSIONED_PROGRAM and FAKE_INSTALLER are string-literal macros, pasted onto the backslash by
    // literal concatenation.
    const std::string program = wintest::programs_folder() + "\\" VERSIONED_PROGRAM;
    const auto version = read_file_version(program);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version_text(*version), "1.0.7.0");  // its product version is 2.3.4.5
    // Our own reader of the resource agrees with the system's.
    const auto own = pe_file_version_of_file(program);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(version_text(*own), "1.0.7.0");

    TempDir temp;
    // A file that starts with "MZ" but has no real program layout gives no version. So do the fake
    // installer and a missing file.
    wintest::write_file(temp / "plain.exe", "MZ not really a program");
    EXPECT_FALSE(read_file_version(temp / "plain.exe").has_value());
    EXPECT_FALSE(read_file_version(wintest::programs_folder() + "\\" FAKE_INSTALLER).has_value());
    EXPECT_FALSE(read_file_version(temp / "missing.exe").has_value());
}

TEST(ProcessVariables, ValuesArriveAsUtf8) {
    // The Cyrillic value goes in through the wide API and comes back from Env::process() unchanged
    // as UTF-8.
    SetEnvironmentVariableW(L"KORVELIN_TEST_VALUE", L"C:\\Users\\Пользователь\\AppData");
    EXPECT_EQ(Env::process().var("KORVELIN_TEST_VALUE"), "C:\\Users\\Пользователь\\AppData");
    // An empty value still counts as a set variable and reads back as an empty string, unlike a
    // removed one.
    SetEnvironmentVariableW(L"KORVELIN_TEST_VALUE", L"");
    EXPECT_EQ(process_variable("KORVELIN_TEST_VALUE"), "");
    // Unlike from_wide, this read does not repair a lone surrogate with U+FFFD; it reports the
    // variable as absent.
    const wchar_t lone[] = {L'x', static_cast<wchar_t>(0xD800), 0};
    SetEnvironmentVariableW(L"KORVELIN_TEST_VALUE", lone);
    EXPECT_EQ(process_variable("KORVELIN_TEST_VALUE"), std::nullopt);
    // A null value removes the variable, which then reads as absent.
    SetEnvironmentVariableW(L"KORVELIN_TEST_VALUE", nullptr);
    EXPECT_EQ(process_variable("KORVELIN_TEST_VALUE"), std::nullopt);
    // 5000 copies of я, at two UTF-8 bytes each, give a 10000-byte result that must arrive whole.
    std::wstring long_value(5000, L'я');
    SetEnvironmentVariableW(L"KORVELIN_TEST_VALUE", long_value.c_str());
    EXPECT_EQ(process_variable("KORVELIN_TEST_VALUE"), wintest::utf8(long_value));
    // Removing the variable keeps it from reaching later tests in the same process.
    SetEnvironmentVariableW(L"KORVELIN_TEST_VALUE", nullptr);
}

}  // namespace
}  // namespace korvelin
