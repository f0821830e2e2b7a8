// The JSON form of the answer records and the progress payload.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "commands/records.h"
#include "json_text.h"
#include "log.h"

using namespace korvelin::commands;
using korvelin::json_double;

TEST(Records, KeyOrderCompactUnescapedUtf8) {
    EXPECT_EQ(to_json(CommandResult{true, "Загружено: setup.exe"}),
              "{\"success\":true,\"message\":\"Загружено: setup.exe\"}");
    EXPECT_EQ(to_json(CommandResult{false, "a\"b\\c\nd\te\x01"}),
              "{\"success\":false,\"message\":\"a\\\"b\\\\c\\nd\\te\\u0001\"}");
    EXPECT_EQ(to_json(FetchResult{false, "not found", 404}),
              "{\"success\":false,\"data\":\"not found\",\"status\":404}");
    EXPECT_EQ(to_json(FetchResult{true, "", 65535}), "{\"success\":true,\"data\":\"\",\"status\":65535}");
}

// Bytes that are no UTF-8 (a file name's) are shown as the log shows them, so every answer is
// valid JSON; well-formed UTF-8 passes as it is.
TEST(Records, BytesThatAreNoUtf8AreEscapedAsTheLogEscapesThem) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\xff"
         "b",
         "a\\xffb"},
        {"\xd0", "\\xd0"},                             // cut short at the end
        {"\xd0x", "\\xd0x"},                           // cut short by a plain byte
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"Ж\U0001F600€", "Ж\U0001F600€"},
    };
    for (const auto& [bytes, shown] : cases) {
        const auto json = to_json(CommandResult{false, bytes});
        const auto parsed = nlohmann::json::parse(json);  // throws on anything that is no UTF-8
        EXPECT_EQ(parsed["message"].get<std::string>(), shown) << json;
        EXPECT_EQ(korvelin::log::one_line(bytes), shown);
    }
}

TEST(Records, ProgressNumbers) {
    struct Case {
        double progress;
        const char* text;
    };
    const Case cases[] = {
        {100.0, "100.0"},       {0.0, "0.0"},   {12.5, "12.5"},  {1.0 / 3.0, "0.3333333333333333"},
        {150.0, "150.0"},       {-0.0, "-0.0"}, {1e21, "1e+21"}, {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_double(c.progress), c.text);

    DownloadProgress p{"prod", 100.0, 18446744073709551615ull, 9007199254740993ull};
    EXPECT_EQ(to_json(p),
              "{\"product_id\":\"prod\",\"progress\":100.0,\"downloaded\":18446744073709551615,"
              "\"total\":9007199254740993}");
}

TEST(Records, ShortestFormReadsBack) {
    for (double v : {0.1, 99.99999999999999, 33.33333333333333, 2.2250738585072014e-308, 1.7976931348623157e308}) {
        EXPECT_EQ(std::stod(json_double(v)), v);
    }
}
