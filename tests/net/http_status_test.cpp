// Status texts from the reason phrases of the HTTP status code registry.

#include <gtest/gtest.h>

#include "net/http_status.h"

// Unknown codes keep their number and get a fixed marker instead of a phrase, whether they fall
// inside the usual ranges (418, 299) or outside them (999).
TEST(HttpStatus, ReasonPhrasesOfTheRegistry) {
    using korvelin::net::status_text;
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(413), "413 Content Too Large");
    EXPECT_EQ(status_text(422), "422 Unprocessable Content");
    EXPECT_EQ(status_text(308), "308 Permanent Redirect");
    EXPECT_EQ(status_text(511), "511 Network Authentication Required");
    EXPECT_EQ(status_text(418), "418 <unknown status code>");
    EXPECT_EQ(status_text(299), "299 <unknown status code>");
    EXPECT_EQ(status_text(999), "999 <unknown status code>");
}
