// Reading a file at chosen offsets, as the archive reader does, on every platform.

#include <gtest/gtest.h>

#include <string>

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
    // In a 10-byte file, asking 10 bytes at offset 6 gives the 4 that are left, and offsets 10 and
    // 25 give 0 bytes rather than an error.
    for (const Case& c : {Case{0, 4, "0123"}, Case{6, 10, "6789"}, Case{10, 3, ""}, Case{25, 3, ""}}) {
        std::string buffer(c.asked, '?');
        auto read = file.value().read_at(c.offset, buffer.data(), buffer.size());
        ASSERT_TRUE(read) << c.offset;
        EXPECT_EQ(buffer.substr(0, read.value()), c.got) << c.offset;
    }
    const auto missing = platform::InputFile::open(dir / "missing.bin");
    ASSERT_FALSE(missing);
    // The system's error code is kept in the message after the text.
    EXPECT_NE(missing.error().find(" (os error 2)"), std::string::npos) << missing.error();
}
