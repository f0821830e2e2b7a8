// The colours of a select's open list: what the page's probe answers is read as numbers only,
// and the style sheet is written from those numbers whatever the process locale.

#include <gtest/gtest.h>

#include "shell/gtk/webkit_option_menu.h"
#include "support/locale.h"

using namespace korvelin;
using namespace korvelin::shell;

namespace {

// Each case pairs an input text with whether it must parse and, when it must, the channels
// expected; want stays empty for refused texts and is never read for them.
struct ColourCase {
    const char* text;
    bool ok;
    Colour want;
};

TEST(OptionListColours, ReadsComputedColoursAndRefusesAnythingElse) {
    // Accepted forms are rgb/rgba with channels 0 to 255, spaces around the value, and #rrggbb or
    // #rgb, where each short digit is doubled, so #0ef gives 00, ee, ff. Refused are names,
    // channels out of range, the wrong count of arguments, alpha above 1, a decimal comma, and any
    // text after the closing parenthesis, such as further rules.
    const ColourCase cases[] = {
        {"rgb(2, 3, 8)", true, {2, 3, 8, 1.0}},
        {"rgba(26, 43, 76, 0.12)", true, {26, 43, 76, 0.12}},
        {" rgb(255,255,255) ", true, {255, 255, 255, 1.0}},
        {"#f8f6f1", true, {0xf8, 0xf6, 0xf1, 1.0}},
        {"#0ef", true, {0x00, 0xee, 0xff, 1.0}},
        {"", false, {}},
        {"red", false, {}},
        {"rgb(256, 0, 0)", false, {}},
        {"rgb(-1, 0, 0)", false, {}},
        {"rgb(1, 2)", false, {}},
        {"rgb(1, 2, 3, 4)", false, {}},
        {"rgba(1, 2, 3, 1.5)", false, {}},
        {"rgba(1, 2, 3, 0,5)", false, {}},
        {"rgb(1, 2, 3); } * { color: red", false, {}},
        {"rgb(1, 2, 3)) menu { }", false, {}},
        {"#12345g", false, {}},
        {"#1234", false, {}},
    };
    for (const auto& c : cases) {
        const auto got = parse_css_colour(c.text);
        // ok() is compared first so that value() or error() is read only on the side the result
        // holds.
        ASSERT_EQ(got.ok(), c.ok) << c.text;
        if (!c.ok) {
            // A refusal is checked only for this phrase in its message, not for the message's
            // exact text.
            EXPECT_NE(got.error().find("не цвет"), std::string::npos) << got.error();
            continue;
        }
        EXPECT_EQ(got.value().r, c.want.r) << c.text;
        EXPECT_EQ(got.value().g, c.want.g) << c.text;
        EXPECT_EQ(got.value().b, c.want.b) << c.text;
        EXPECT_DOUBLE_EQ(got.value().alpha, c.want.alpha) << c.text;
    }
}

TEST(OptionListColours, TheProbeAnswerNeedsAllFourColours) {
    // The probe's answer is one JSON object with the four string keys background, text, accent and
    // border.
    const auto good = parse_list_colours(
        R"j({"background":"rgba(248, 246, 241, 0.5)","text":"rgb(26, 43, 76)","accent":"rgb(212, 42, 59)",)j"
        R"j("border":"rgba(26, 43, 76, 0.12)"})j");
    ASSERT_TRUE(good.ok()) << good.error();
    EXPECT_EQ(good.value().background.r, 248);
    // The background comes in at alpha 0.5 and leaves at 1.0, while the border keeps its 0.12:
    // only the background is forced opaque.
    EXPECT_DOUBLE_EQ(good.value().background.alpha, 1.0);  // nothing shows through the list
    EXPECT_DOUBLE_EQ(good.value().border.alpha, 0.12);

    // Empty text, JSON that is not an object, missing keys, a number for a colour and a string
    // that is no colour must each refuse the whole answer.
    const char* bad[] = {
        "",
        "null",
        "[]",
        R"j({"background":"rgb(0, 0, 0)"})j",
        R"j({"background":"rgb(0, 0, 0)","text":7,"accent":"rgb(0, 0, 0)","border":"rgb(0, 0, 0)"})j",
        R"j({"background":"rgb(0, 0, 0)","text":"url(x)","accent":"rgb(0, 0, 0)","border":"rgb(0, 0, 0)"})j",
    };
    for (const char* json : bad) {
        const auto got = parse_list_colours(json);
        EXPECT_FALSE(got.ok()) << json;
    }
}

TEST(OptionListColours, TheStyleSheetWritesDotsUnderADecimalCommaLocale) {
    const ListColours colours{{2, 3, 8, 1.0}, {224, 247, 255, 1.0}, {0, 229, 255, 1.0}, {26, 43, 76, 0.12}};
    // The Turkish locale writes decimals with a comma; the test is skipped where that locale is
    // not installed.
    test::TurkishLocale turkish;
    if (!turkish.active()) GTEST_SKIP() << "no Turkish locale here";
    const std::string css = option_list_css(colours);
    EXPECT_NE(css.find("background-color: rgba(2,3,8,1.000)"), std::string::npos) << css;
    EXPECT_NE(css.find("rgba(26,43,76,0.120)"), std::string::npos) << css;
    // The third colour is given with alpha 1.0 but appears at 0.150, so the style sheet derives a
    // translucent shade from it; under a comma locale a locale-aware formatter would give 0,150
    // and break the argument list.
    EXPECT_NE(css.find("rgba(0,229,255,0.150)"), std::string::npos) << css;
}

}  // namespace
