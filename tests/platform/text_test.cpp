// Lower-casing text as the product rules need it, whatever the process locale.

#include <gtest/gtest.h>

#include <utility>

#include "platform/text.h"
#include "support/locale.h"

using namespace korvelin;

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
