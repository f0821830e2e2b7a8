// Lower-casing text as the product rules need it, whatever the process locale, and the key
// under which a folder takes two spellings of a name for one file.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "support/fs_temp.h"
#ifndef _WIN32
#include "support/locale.h"
#endif

using namespace korvelin;

#ifndef _WIN32
TEST(LowerText, FullMappingWhateverTheProcessLocale) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/KORVELIN/Игры/GAME.EXE", "/home/u/korvelin/игры/game.exe"},
        {"UNINSTALL.EXE", "uninstall.exe"},
        {"\u0130", "i\u0307"},  // one capital, two small letters
        {"ΟΔΟΣ", "οδος"},       // final sigma
        {"ΣΑ", "σα"},
        {"ÀÉÎ Ё ǅ", "àéî ё ǆ"},
        {"ok\xff", "ok\uFFFD"},
    };
    const auto check = [&](const char* where) {
        for (const auto& [text, lower] : cases) EXPECT_EQ(platform::lower_text(text), lower) << where << ": " << text;
    };
    check("C locale");
    test::TurkishLocale turkish;
    if (!turkish.active()) GTEST_SKIP() << "no Turkish locale could be made here";
    check("Turkish locale");
}
#endif

// The table the page's own key is tested against too: both sides hold one rule.
TEST(FileNameKey, OneKeyForEverySpellingOfOneFile) {
    std::ifstream in(test::native_path(KORVELIN_TEST_DATA "/file_name_keys.json"));
    ASSERT_TRUE(in) << "no table of names";
    const auto groups = nlohmann::json::parse(in);
    ASSERT_FALSE(groups.empty());
    const auto check = [&](const char* where) {
        for (const auto& group : groups) {
            const auto names = group["names"].get<std::vector<std::string>>();
            std::set<std::string> keys;
            for (const auto& name : names) keys.insert(platform::file_name_key(name));
            EXPECT_EQ(keys.size(), group["same"].get<bool>() ? 1u : names.size()) << where << ": " << group.dump();
        }
    };
    check("C locale");
    // Bytes that are no UTF-8 are one character, which keeps its place.
    EXPECT_EQ(platform::file_name_key("a\xff.exe"), "A\uFFFD.EXE");
    EXPECT_NE(platform::file_name_key("a\xff.exe"), platform::file_name_key("a\xfe\xfe.exe"));
    EXPECT_EQ(platform::file_name_key(". ."), ". .");
#ifndef _WIN32
    test::TurkishLocale turkish;
    if (!turkish.active()) GTEST_SKIP() << "no Turkish locale could be made here";
    check("Turkish locale");
#endif
}
