// The names of archive entries: the common root folder, and which names are written where.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/installs/archive_paths.h"

using namespace korvelin::commands;

// A root is given only when at least two entries exist and every name outside __MACOSX starts with
// the same top folder and a slash; __MACOSX never becomes the root, and a lone entry, absolute
// names, backslash separators, a missing name or an empty list give none.
TEST(ArchiveRoot, OneTopFolderWithMoreThanOneEntry) {
    using Names = std::vector<std::optional<std::string>>;
    EXPECT_EQ(common_archive_root(Names{"Tool/", "Tool/bin/", "Tool/bin/tool.exe", "Tool/readme.txt"}), "Tool/");
    EXPECT_EQ(common_archive_root(Names{"Tool/", "__MACOSX/Tool/._readme.txt", "Tool/readme.txt"}), "Tool/");
    EXPECT_EQ(common_archive_root(Names{"__MACOSX/x", "Tool/a"}), "Tool/");  // the ignored entry counts
    EXPECT_EQ(common_archive_root(Names{"a.exe", "b.dll"}), std::nullopt);
    EXPECT_EQ(common_archive_root(Names{"Tool/tool.exe"}), std::nullopt);
    EXPECT_EQ(common_archive_root(Names{"/abs", "/abs/x"}), std::nullopt);
    EXPECT_EQ(common_archive_root(Names{"Tool\\a", "Tool\\b"}), std::nullopt);
    EXPECT_EQ(common_archive_root(Names{"Tool/", std::nullopt}), std::nullopt);
    EXPECT_EQ(common_archive_root(Names{"__MACOSX/a", "__MACOSX/b"}), std::nullopt);
    EXPECT_EQ(common_archive_root(Names{}), std::nullopt);
}

TEST(ArchiveEntryPath, HostileNamesAndComponents) {
    const std::optional<std::string> none;
    // Any "..", absolute, UNC or drive-letter component is suspicious wherever it stands, even in
    // "ok/..", which would stay inside.
    for (const char* name : {"../evil.dll", "..\\evil.dll", "/evil.dll", "\\evil.dll", "C:evil.dll", "c:/evil.dll",
                             "C:\\evil.dll", "\\\\server\\share\\evil.dll", "//server/share/evil.dll",
                             "a/../../evil.dll", "a\\..\\evil.dll", "ok/..", "./C:evil.dll", "a/d:x"}) {
        EXPECT_EQ(entry_path(name, none).kind, EntryPath::Kind::suspicious) << name;
    }
    // "." components and empty pieces vanish, a backslash splits like a slash, and names that
    // merely contain ".." are kept as targets.
    EXPECT_EQ(entry_path("./docs/a.txt", none).components, (std::vector<std::string>{"docs", "a.txt"}));
    EXPECT_EQ(entry_path("a\\b//c", none).components, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(entry_path("..a/b..", none).kind, EntryPath::Kind::target);
    const std::optional<std::string> root = "Tool/";
    // Under the root "Tool/", the root entry itself and an empty name are skipped, the root prefix
    // is dropped from the components, and a ".." after it is still suspicious.
    EXPECT_EQ(entry_path("Tool/", root).kind, EntryPath::Kind::skip);
    EXPECT_EQ(entry_path("", none).kind, EntryPath::Kind::skip);
    EXPECT_EQ(entry_path("Tool/bin/x", root).components, (std::vector<std::string>{"bin", "x"}));
    EXPECT_EQ(entry_path("Tool/../x", root).kind, EntryPath::Kind::suspicious);
    // A trailing slash or backslash marks a folder.
    EXPECT_TRUE(is_folder_entry("a/"));
    EXPECT_TRUE(is_folder_entry("a\\"));
    EXPECT_FALSE(is_folder_entry("a"));
}
