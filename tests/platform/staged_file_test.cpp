// Files written beside their final name and renamed over it once whole.

#include "platform/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fs_temp.h"

using namespace korvelin;
using korvelin::test::TempDir;

namespace {

// Keeps the set-id and sticky bits along with the permissions, so a set-id bit that was carried
// over would show.
unsigned mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

}  // namespace

// What a new file's permissions are, by what stood at its name and what its writer asked.
TEST(StagedFile, PermissionsComeFromTheReplacedFileOnlyWhenKept) {
    using platform::Durability, platform::Permissions;
    struct Case {
        const char* what;
        Permissions permissions;
        unsigned before;  // 0: nothing stands at the name
        bool executable;
        unsigned after;  // 0: the permissions of a file made new (after the umask)
    };
    // Only Permissions::kept passes on the replaced file's mode, and then without set-id bits,
    // while fresh files and names with nothing before them get the new-file mode.
    const Case cases[] = {
        {"kept, replacing, plus the owner's execute bit", Permissions::kept, 0640, true, 0740},
        {"kept, replacing a program with data", Permissions::kept, 0750, false, 0750},
        {"kept, no set-id bits carried over", Permissions::kept, 06755, false, 0755},
        {"kept, nothing there", Permissions::kept, 0, false, 0},
        {"fresh, replacing a program", Permissions::fresh, 0755, false, 0},
        {"fresh, replacing, executable", Permissions::fresh, 0600, true, 0},
    };
    TempDir dir;
    test::write_file(dir / "made", "x");
    // The mode of a newly written file here, after the umask, is the expected mode for every case
    // whose `after` is 0.
    const unsigned made = mode_of(dir / "made");
    auto folder = platform::OpenFolder::open(dir.path(), dir.path());
    ASSERT_TRUE(folder) << folder.error();
    // The durability setting must not change the permissions, so every case runs under both
    // settings.
    for (const auto& durability : {Durability::always, Durability::when_replacing}) {
        for (const auto& c : cases) {
            const std::string path = dir / "file";
            // The previous case's file is removed so that a `before` of 0 really means that
            // nothing stands at the name.
            std::remove(path.c_str());
            if (c.before) {
                test::write_file(path, "old");
                ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
            }
            auto file = platform::StagedFile::create(folder.value(), "file", {durability, c.permissions});
            ASSERT_TRUE(file) << file.error();
            ASSERT_TRUE(file.value().write("new", 3));
            if (c.executable) {
                // Adds the owner's execute bit to whatever mode the file gets.
                ASSERT_TRUE(file.value().set_owner_executable());
            }
            ASSERT_TRUE(file.value().commit()) << c.what;
            EXPECT_EQ(test::read_file(path), "new") << c.what;
            // For example, 0640 kept with the execute bit gives 0740, and a fresh file asked to be
            // executable gets `made` | 0100.
            const unsigned expected = (c.after ? c.after : made) | (c.executable ? 0100u : 0u);
            EXPECT_EQ(mode_of(path), expected) << c.what;
        }
    }
}
