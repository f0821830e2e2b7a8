// Reading a file at chosen offsets, as the archive reader does, on every platform.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/fs_temp.h"

using namespace korvelin;
using korvelin::test::TempDir;

TEST(InputFile, ReadsAtOffsetsAndShortOnlyAtTheEnd) {
    TempDir dir;
    test::write_file(dir / "f.bin", "0123456789");
    auto file = platform::InputFile::open(dir / "f.bin");
    ASSERT_TRUE(file);
    ASSERT_EQ(file.value().size().value(), 10u);
    struct Case {
        std::uint64_t offset;
        std::size_t asked;
        std::string got;
    };
    for (const Case& c : {Case{0, 4, "0123"}, Case{6, 10, "6789"}, Case{10, 3, ""}, Case{25, 3, ""}}) {
        std::string buffer(c.asked, '?');
        auto read = file.value().read_at(c.offset, buffer.data(), buffer.size());
        ASSERT_TRUE(read) << c.offset;
        EXPECT_EQ(buffer.substr(0, read.value()), c.got) << c.offset;
    }
    const auto missing = platform::InputFile::open(dir / "missing.bin");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find(" (os error 2)"), std::string::npos) << missing.error();
}

TEST(InputFile, ADeviceIsNoFile) {
    // A device opens like a file but is none (pipes are in the product commands' table, where
    // a wait on one fails the test instead of holding it).
    TempDir dir;
#ifdef _WIN32
    const std::vector<std::string> others = {"NUL"};
#else
    const std::vector<std::string> others = {"/dev/null"};
#endif
    const std::string refusal = "это не обычный файл (канал, сокет или устройство)";
    for (const auto& path : others) {
        const auto input = platform::InputFile::open(path);
        ASSERT_FALSE(input) << path;
        EXPECT_EQ(input.error(), refusal) << path;
        const auto output = platform::OutputFile::create(path);
        ASSERT_FALSE(output) << path;
        EXPECT_EQ(output.error(), refusal) << path;
        const auto readable = platform::check_readable_file(path);
        ASSERT_FALSE(readable) << path;
        EXPECT_EQ(readable.error(), refusal) << path;
    }
    // A folder keeps the system's own error.
    const auto folder = platform::check_readable_file(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().find(" (os error "), std::string::npos) << folder.error();
}
