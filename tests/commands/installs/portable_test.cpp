// install_portable against archives built here.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>

#include "commands/installs/archive_source.h"
#include "commands/installs/portable.h"
#include "platform/paths.h"
#include "platform/staged_file.h"
#include "support/child_process.h"
#include "support/fs_temp.h"
#include "support/fs_zip.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace korvelin;
using korvelin::test::TempDir;
using korvelin::test::ZipEntrySpec;

namespace {

// Unix modes as a ZIP entry carries them, whatever this system's own are.
constexpr unsigned kUnixLink = 0120000, kUnixFile = 0100000;

/// `relative` ("a/b") with this system's separators.
std::string native(std::string relative) {
    for (auto& c : relative)
        if (c == '/') c = platform::kSeparator;
    return relative;
}

struct Portable : ::testing::Test {
    TempDir dir;
    commands::Context ctx = test::context_with({{"HOME", dir.path()}});
    std::string zip = dir / "product.zip";
    std::string target = dir / native("install/Product");

    commands::CommandResult install(const std::vector<ZipEntrySpec>& entries) {
        test::write_zip(zip, entries);
        return commands::install_portable(ctx, zip, target);
    }
    std::string at(const std::string& relative) const { return target + platform::kSeparator + native(relative); }
};

/// Little-endian bytes of `value`.
std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

/// A sparse file of `size` bytes that holds nothing but the end records of a ZIP64 archive whose
/// central directory fills everything before them and claims `entries` entries.
void write_sparse_zip64(const std::string& path, std::uint64_t size, std::uint64_t entries) {
    const std::uint64_t record_at = size - 22 - 20 - 56;
    const std::string end64 = "PK\6\6" + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(entries, 8) +
                              le(entries, 8) + le(record_at, 8) + le(0, 8);
    const std::string locator = "PK\6\7" + le(0, 4) + le(record_at, 8) + le(1, 4);
    const std::string end = "PK\5\6" + le(0, 4) + le(0xFFFF, 2) + le(0xFFFF, 2) + le(0xFFFFFFFF, 4) +
                            le(0xFFFFFFFF, 4) + le(0, 2);
    { std::ofstream out(test::native_path(path), std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(test::native_path(path), record_at);
    std::ofstream out(test::native_path(path), std::ios::binary | std::ios::app);
    out << end64 << locator << end;
}

#ifndef _WIN32
/// This process's address space, from the system's own account of it.
std::uint64_t address_space_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) << 10;
    return 0;
}
#endif

/// The names directly in `folder`.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(test::native_path(folder)))
        names.insert(test::utf8_path(entry.path().filename()));
    return names;
}

}  // namespace

TEST_F(Portable, StripsTheCommonRootAndKeepsMacosxEntries) {
    auto r = install(
        {{"Tool/", "", true}, {"Tool/bin/", "", true}, {"Tool/bin/tool.exe", "exe"}, {"Tool/readme.txt", "rd"}});
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Распаковано файлов: 2 → " + target);
    EXPECT_EQ(test::read_file(at("bin/tool.exe")), "exe");
    EXPECT_EQ(test::read_file(at("readme.txt")), "rd");

    r = install({{"Tool/", "", true},
                 {"Tool/readme.txt", "rd"},
                 {"Tool/bin/tool.exe", "exe"},
                 {"__MACOSX/Tool/._readme.txt", "mac"}});
    EXPECT_EQ(r.message, "Распаковано файлов: 3 → " + target);
    EXPECT_EQ(test::read_file(at("__MACOSX/Tool/._readme.txt")), "mac");
}

TEST_F(Portable, NoRootForOneEntryOrSeveralTopNames) {
    EXPECT_TRUE(install({{"Tool/tool.exe", "t"}}).success);
    EXPECT_TRUE(test::path_exists(at("Tool/tool.exe")));
    EXPECT_TRUE(install({{"a.exe", "a"}, {"b.dll", "b"}, {"./docs/a.txt", "d"}}).success);
    EXPECT_TRUE(test::path_exists(at("a.exe")));
    EXPECT_TRUE(test::path_exists(at("b.dll")));
    EXPECT_EQ(test::read_file(at("docs/a.txt")), "d");
}

TEST_F(Portable, HostileNamesStopAndKeepWhatCameBefore) {
    for (const std::string name :
         {"../evil.dll", "..\\evil.dll", "/evil.dll", "\\evil.dll", "C:evil.dll", "C:\\evil.dll", "d:/evil.dll",
          "ok/C:evil.dll", "\\\\srv\\share\\evil.dll", "ok/../../evil.dll", "ok\\..\\..\\evil.dll"}) {
        TempDir fresh;
        const std::string into = fresh / "p";
        test::write_zip(zip, {{"first.txt", "1"}, {name, "evil"}, {"after.txt", "2"}});
        const auto r = commands::install_portable(ctx, zip, into);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, "Подозрительный путь в архиве: " + name);
        EXPECT_TRUE(test::path_exists(into + platform::kSeparator + "first.txt")) << name;
        EXPECT_FALSE(test::path_exists(into + platform::kSeparator + "after.txt")) << name;
        EXPECT_FALSE(test::path_exists(fresh / "evil.dll")) << name;
        EXPECT_FALSE(test::path_exists(dir / native("install/evil.dll"))) << name;
        // Nothing at the drive's root or the working folder either.
        EXPECT_FALSE(test::path_exists(platform::join_path(std::string(1, platform::kSeparator), "evil.dll"))) << name;
        EXPECT_FALSE(test::path_exists("evil.dll")) << name;
    }
}

TEST_F(Portable, LinkEntriesBecomePlainFilesAndOnlyOwnerExecuteIsApplied) {
    test::make_dirs(dir / "outside");
    auto r = install({{"a/", "", true},
                      {"a/escape", dir / "outside", false, true, kUnixLink | 0777},
                      {"a/escape/pwned.txt", "x"},
                      {"a/run.sh", "#!/bin/sh\n", false, false, kUnixFile | 06777},
                      {"a/plain.txt", "p", false, false, kUnixFile | 0644}});
    // The link became a file, so the entry below it cannot be written through it.
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message.rfind("Ошибка создания папки: ", 0), 0u) << r.message;
    EXPECT_EQ(std::filesystem::symlink_status(test::native_path(at("escape"))).type(),
              std::filesystem::file_type::regular);
    EXPECT_EQ(test::read_file(at("escape")), dir / "outside");
    EXPECT_FALSE(test::path_exists(dir / native("outside/pwned.txt")));

    r = install({{"a/", "", true},
                 {"a/run.sh", "#!/bin/sh\n", false, false, kUnixFile | 06777},
                 {"a/plain.txt", "p", false, false, kUnixFile | 0644}});
    ASSERT_TRUE(r.success) << r.message;
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat(at("run.sh").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    EXPECT_FALSE(info.st_mode & (S_ISUID | S_ISGID | S_IWOTH | S_IXOTH));
    ASSERT_EQ(::stat(at("plain.txt").c_str(), &info), 0);
    EXPECT_FALSE(info.st_mode & S_IXUSR);
#endif
}

#ifndef _WIN32
// A link that already stands in the product folder is not written through, for a folder or a file.
TEST_F(Portable, LinksAlreadyInTheProductFolderAreNotWrittenThrough) {
    test::write_file(dir / "outside/victim.txt", "victim");
    test::make_dirs(target);
    ASSERT_EQ(::symlink((dir / "outside").c_str(), at("bin").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside/victim.txt").c_str(), at("readme.txt").c_str()), 0);
    auto r = install({{"bin/tool.exe", "tool"}});
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Ошибка создания папки: Too many levels of symbolic links (os error 40)");
    EXPECT_FALSE(test::path_exists(dir / "outside/tool.exe"));
    r = install({{"a.txt", "a"}, {"readme.txt", "new"}});
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message,
              "Ошибка создания файла " + at("readme.txt") + ": Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(test::read_file(dir / "outside/victim.txt"), "victim");
    EXPECT_EQ(test::read_file(at("a.txt")), "a");
}
#endif

TEST_F(Portable, BadCrcEncryptedAndTruncatedArchives) {
    test::write_zip(zip, {{"ok.txt", "fine"}, {"bad.txt", "CONTENT-TO-DAMAGE", false, true}});
    test::patch_bytes(zip, "CONTENT-TO-DAMAGE", "CONTENT-TO-DAMAGF");
    auto r = commands::install_portable(ctx, zip, target);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message.rfind("Ошибка распаковки " + at("bad.txt") + ": ", 0), 0u) << r.message;
    EXPECT_EQ(test::read_file(at("ok.txt")), "fine");
    EXPECT_EQ(names_in(target), (std::set<std::string>{"ok.txt"}));  // nothing of the failed entry

    r = install({{"ok2.txt", "fine"}, {"secret.txt", "hidden", false, false, std::nullopt, true}});
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message.rfind("Ошибка чтения архива: ", 0), 0u) << r.message;
    EXPECT_FALSE(test::path_exists(at("secret.txt")));

    test::write_zip(zip, {{"a.txt", std::string(4096, 'a')}, {"b.txt", "b"}});
    const auto bytes = test::read_file(zip);
    test::write_file(zip, bytes.substr(0, bytes.size() / 2));
    r = commands::install_portable(ctx, zip, dir / "truncated");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message.rfind("Повреждённый zip-архив: ", 0), 0u) << r.message;
    EXPECT_TRUE(test::path_exists(dir / "truncated"));
}

TEST_F(Portable, FoldersOnlyMissingWrongExtensionAndFolderNamedZip) {
    auto r = install({{"x/", "", true}, {"x/y/", "", true}, {"z/", "", true}});
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Архив пуст или не содержит файлов");
    EXPECT_TRUE(test::path_exists(at("x/y")));

    EXPECT_EQ(commands::install_portable(ctx, dir / "none.zip", target).message,
              "Архив не найден: " + dir / "none.zip");
    for (const char* name : {"setup.zip.part", "noext"}) {
        test::write_file(dir / name, "x");
        EXPECT_EQ(commands::install_portable(ctx, dir / name, target).message,
                  "Файл не является zip-архивом: " + dir / name);
    }
    test::write_zip(dir / "SETUP.ZIP", {{"f", "1"}});
    EXPECT_TRUE(commands::install_portable(ctx, dir / "SETUP.ZIP", target).success);

    test::make_dirs(dir / "folder.zip");
    r = commands::install_portable(ctx, dir / "folder.zip", dir / "from-folder");
#ifdef _WIN32
    EXPECT_TRUE(r.message.starts_with("Ошибка открытия архива: ")) << r.message;
    EXPECT_TRUE(r.message.ends_with(" (os error 5)")) << r.message;
#else
    EXPECT_EQ(r.message, "Ошибка открытия архива: Is a directory (os error 21)");
#endif
    EXPECT_TRUE(test::path_exists(dir / "from-folder"));

    test::write_file(dir / "blocker", "x");
    r = commands::install_portable(ctx, zip, dir / native("blocker/sub"));
    EXPECT_EQ(r.message.rfind("Ошибка создания папки установки: ", 0), 0u) << r.message;
}

TEST_F(Portable, ExtractingOverAnEarlierInstallKeepsOtherFiles) {
    ASSERT_TRUE(install({{"App/", "", true}, {"App/app.exe", "v1"}, {"App/data.bin", "d1"}}).success);
    test::write_file(at("settings.ini"), "mine");
    const auto r = install({{"App/", "", true}, {"App/app.exe", "v2"}});
    EXPECT_EQ(r.message, "Распаковано файлов: 1 → " + target);
    EXPECT_EQ(test::read_file(at("app.exe")), "v2");
    EXPECT_EQ(test::read_file(at("data.bin")), "d1");
    EXPECT_EQ(test::read_file(at("settings.ini")), "mine");
}

// An update whose entry fails midway: every file is either as it was or as the archive has it,
// and nothing is left beside them.
TEST_F(Portable, AFailedEntryLeavesTheFileItWouldReplace) {
    test::write_file(at("a.exe"), "old a", 0755);
    test::write_file(at("b.dat"), "old b");
    test::write_zip(zip, {{"a.exe", "new a"}, {"b.dat", "CONTENT-TO-DAMAGE", false, true}, {"c.txt", "c"}});
    test::patch_bytes(zip, "CONTENT-TO-DAMAGE", "CONTENT-TO-DAMAGF");
    const auto r = commands::install_portable(ctx, zip, target);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.starts_with("Ошибка распаковки " + at("b.dat") + ": ")) << r.message;
    EXPECT_EQ(test::read_file(at("a.exe")), "new a");
    EXPECT_EQ(test::read_file(at("b.dat")), "old b");
    EXPECT_EQ(names_in(target), (std::set<std::string>{"a.exe", "b.dat"}));
#ifndef _WIN32
    // The replaced file's permissions carry over, as they did when it was written in place.
    struct stat info {};
    ASSERT_EQ(::stat(at("a.exe").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
#endif
}

#ifndef _WIN32
// An update keeps what the user gave each file, and a program of the archive can still be run.
TEST_F(Portable, AnUpdateKeepsEachFilesPermissionsPlusTheArchivesExecuteBit) {
    test::write_file(at("run.sh"), "old", 0640);
    test::write_file(at("data.txt"), "old", 0600);
    ASSERT_TRUE(install({{"run.sh", "new", false, false, kUnixFile | 0755}, {"data.txt", "new"}}).success);
    struct stat info {};
    ASSERT_EQ(::stat(at("run.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0740u);
    ASSERT_EQ(::stat(at("data.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(test::read_file(at("run.sh")), "new");
}
#endif

// An extraction that ended midway (the process killed) leaves the temporary of the entry it was
// writing: the next extraction clears those of its own entries, in every folder, and nothing else.
TEST_F(Portable, WhatAnEndedExtractionLeftIsClearedByTheNextOne) {
    const std::string longest(255, 'n');
    const std::set<std::string> stale = {".app.exe.dl-0a1b2c", ".APP.EXE.dl-zzzzzz",
                                         platform::temporary_name(longest, 42)};
    const std::set<std::string> others = {".other.exe.dl-0a1b2c", ".app.exe.dl-XYZ123", ".app.exe",
                                          "app.exe.dl-0a1b2c"};
    for (const auto& name : stale) test::write_file(at(name), "partial");
    for (const auto& name : others) test::write_file(at(name), "the user's");
    test::write_file(at("lib/.core.dll.dl-000000"), "partial");
    test::make_dirs(at("lib/.core.dll.dl-111111"));  // no file: left alone
    const auto r = install(
        {{"App/", "", true}, {"App/app.exe", "a"}, {"App/" + longest, "n"}, {"App/lib/core.dll", "c"}});
    ASSERT_TRUE(r.success) << r.message;
    auto expected = others;
    expected.insert({"app.exe", longest, "lib"});
    EXPECT_EQ(names_in(target), expected);
    EXPECT_EQ(names_in(at("lib")), (std::set<std::string>{"core.dll", ".core.dll.dl-111111"}));
    EXPECT_EQ(test::read_file(at("app.exe")), "a");
}

// A name as long as a name may be still has a new file beside it that fits.
TEST_F(Portable, TheLongestNamesAreWrittenAndReplaced) {
    const std::string name(255, 'n');
    for (const char* content : {"first", "second"}) {
        const auto r = install({{name, content}});
        EXPECT_TRUE(r.success) << r.message;
        EXPECT_EQ(test::read_file(at(name)), content);
    }
    EXPECT_EQ(names_in(target), (std::set<std::string>{name}));
}

// The archive is extracted into the folder that holds it, and one entry bears its own name:
// the rest is still read from the archive as it was opened.
TEST_F(Portable, AnEntryNamedAsTheArchiveDoesNotCutItsReading) {
    // Beyond what the reader holds of the archive at once, so that it must read the file again.
    std::string later;
    for (int i = 0; later.size() < (3 << 20); ++i) later += std::to_string(i * 7919) + ",";
    test::write_zip(zip, {{"a.txt", "a"}, {"product.zip", "inner"}, {"z.txt", later, false, true}});
    const auto r = commands::install_portable(ctx, zip, dir.path());
#ifdef _WIN32
    // Windows may refuse to replace a file that is open; it is never cut either way.
    if (!r.success) {
        EXPECT_TRUE(r.message.starts_with("Ошибка распаковки " + zip + ": ")) << r.message;
        EXPECT_EQ(test::read_file(zip).substr(0, 2), "PK");
        EXPECT_FALSE(test::path_exists(dir / "z.txt"));
        return;
    }
#endif
    EXPECT_EQ(r.message, "Распаковано файлов: 3 → " + dir.path());
    EXPECT_EQ(test::read_file(zip), "inner");
    EXPECT_TRUE(test::read_file(dir / "z.txt") == later);
}

#ifndef _WIN32
// A product folder on a small disk that fills up during the second entry.
TEST_F(Portable, AFullDiskLeavesTheFileItWouldReplace) {
    test::make_dirs(target);
    test::write_zip(zip, {{"a.exe", "new a"}, {"b.dat", std::string(2 << 20, 'b')}, {"c.txt", "c"}});
    const std::string report = test::in_child_process([&]() -> std::string {
        // A mount of this process's own, gone with it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", target.c_str(), "tmpfs", 0, "size=256k") != 0)
            return "cannot mount";
        test::write_file(at("a.exe"), "old a");
        test::write_file(at("b.dat"), "old b");
        std::string text = commands::install_portable(ctx, zip, target).message + "\n";
        const std::string b = test::read_file(at("b.dat"));
        text += test::read_file(at("a.exe")) + "|" + (b.size() < 64 ? b : std::to_string(b.size()) + " bytes") + "\n";
        for (const auto& name : names_in(target)) text += name + " ";
        return text;
    });
    if (report == "cannot mount") GTEST_SKIP() << "no private tmpfs mount can be made here (needs root)";
    EXPECT_EQ(report, "Ошибка распаковки " + at("b.dat") + ": No space left on device (os error 28)\n" +
                          "new a|old b\na.exe b.dat ");
}
#endif

// A few bytes at the end of a large sparse file claim tens of millions of entries: the archive is
// refused with the reader's own message before room is made for them.
TEST_F(Portable, AZip64EndRecordClaimingEntriesThatAreNotThereIsRefusedUpFront) {
    constexpr std::uint64_t size = std::uint64_t{2} << 30;
    const struct {
        std::uint64_t entries;
        std::string message;
    } cases[] = {
        {(size - 98) / 46, "Повреждённый zip-архив: Not a zip archive"},  // as many as the directory could hold
        {std::uint64_t{1} << 32, "Повреждённый zip-архив: Zip archive inconsistent"},
    };
    for (const auto& c : cases) {
        write_sparse_zip64(zip, size, c.entries);
#ifdef _WIN32
        EXPECT_EQ(commands::install_portable(ctx, zip, target).message, c.message) << c.entries;
#else
        // Within an address space a quarter of a gigabyte larger than it is now: room for every
        // claimed entry would be several times that.
        const std::string message = test::in_child_process([&] {
            const rlimit cap{address_space_bytes() + (256u << 20), RLIM_INFINITY};
            if (::setrlimit(RLIMIT_AS, &cap) != 0) return std::string("cannot limit");
            return commands::install_portable(ctx, zip, target).message;
        });
        EXPECT_EQ(message, c.message) << c.entries;
#endif
    }
}

// A directory that really holds more entries than a plain end record can count is read whole.
TEST_F(Portable, AZip64DirectoryOfManyEntriesStillOpens) {
    std::vector<ZipEntrySpec> entries;
    for (int i = 0; i < 70000; ++i) entries.push_back({"f" + std::to_string(i), "", false, true});
    test::write_zip(zip, entries);
    ASSERT_NE(test::read_file(zip).find("PK\6\6"), std::string::npos);  // written with ZIP64 end records
    auto archive = commands::open_archive(zip);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(zip_get_num_entries(archive.value().get(), 0), 70000);
}
