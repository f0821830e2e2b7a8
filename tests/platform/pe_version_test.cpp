// Our reader of the PE version resource, against images built here.

#include <gtest/gtest.h>

#include <string>

#include "platform/pe_version.h"
#include "support/fs_pe.h"
#include "support/fs_temp.h"

using namespace korvelin;
using korvelin::test::build_pe;
using korvelin::test::PeSpec;

namespace {

// Empty text stands for no version, so each test compares one string whether the reader refused or
// answered.
std::string version_of(const std::vector<std::uint8_t>& bytes) {
    const auto v = platform::pe_file_version(bytes);
    return v ? platform::version_text(*v) : "";
}

}  // namespace

TEST(PeVersion, FileVersionNotProductVersion) {
    EXPECT_EQ(version_of(build_pe({})), "1.0.7.0");
    PeSpec pe32;
    pe32.pe32_plus = false;
    pe32.file_ms = 0xFFFF0000;
    pe32.file_ls = 0x0001FFFF;
    EXPECT_EQ(version_of(build_pe(pe32)), "65535.0.1.65535");
}

TEST(PeVersion, NoResourceWrongSignatureOrNotPe) {
    PeSpec none;
    none.with_version = false;
    EXPECT_EQ(version_of(build_pe(none)), "");
    PeSpec bad;
    bad.signature = 0xFEEF04BE;
    EXPECT_EQ(version_of(build_pe(bad)), "");
    // Empty input and a shell script are not PE images, so neither gives a version.
    EXPECT_EQ(version_of({}), "");
    const std::string text = "#!/bin/sh\necho not a program of that kind\n";
    EXPECT_EQ(version_of(std::vector<std::uint8_t>(text.begin(), text.end())), "");
}

TEST(PeVersion, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
    const auto full = build_pe({});
    test::PeLayout layout{};
    // The image is built again only to learn the offsets of its parts.
    build_pe({}, &layout);
    // Every proper prefix is tried, from empty up to one byte short of the whole image.
    for (std::size_t size = 0; size < full.size(); ++size) {
        const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<long>(size));
        const std::string v = version_of(cut);
        // Only a cut after the fixed information's version words can still give the version.
        if (size < layout.fixed_info + 16) {
            EXPECT_EQ(v, "") << size;
        }
    }
}

TEST(PeVersion, CorruptedSizesAndOffsets) {
    test::PeLayout layout{};
    const auto good = build_pe({}, &layout);
    // Copies the good image and writes `value` little-endian over the four bytes at `at`.
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        auto b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    EXPECT_EQ(version_of(patched(layout.resource_data_size_field, 0xFFFFFFFF)), "1.0.7.0");  // only a prefix is read
    // A resource size of 10 is too small to hold the version.
    EXPECT_EQ(version_of(patched(layout.resource_data_size_field, 10)), "");
    // A section claiming more than the file holds is still read only where the file has bytes.
    EXPECT_EQ(version_of(patched(layout.section_raw_size_field, 0xFFFFFFF0)), "1.0.7.0");
    // A raw section size of 0x40 ends the section before the version.
    EXPECT_EQ(version_of(patched(layout.section_raw_size_field, 0x40)), "");
    EXPECT_EQ(version_of(patched(0x3C, 0xFFFFFFF0)), "");  // e_lfanew past the end
    auto many_sections = good;
    // With both bytes at 0x40+6 set to 0xFF the reader must give no version instead of reading
    // past the image.
    many_sections[0x40 + 6] = 0xFF;
    many_sections[0x40 + 7] = 0xFF;
    EXPECT_EQ(version_of(many_sections), "");
}

TEST(PeVersion, ReadsFromDisk) {
    test::TempDir dir;
    const auto bytes = build_pe({});
    test::write_file(dir / "app.exe", std::string(bytes.begin(), bytes.end()));
    const auto v = platform::pe_file_version_of_file(dir / "app.exe");
    ASSERT_TRUE(v);
    EXPECT_EQ(platform::version_text(*v), "1.0.7.0");
    // A missing file and a folder both give no version.
    EXPECT_FALSE(platform::pe_file_version_of_file(dir / "missing.exe"));
    EXPECT_FALSE(platform::pe_file_version_of_file(dir.path()));
}
