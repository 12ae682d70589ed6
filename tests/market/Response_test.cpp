/*
 * Checks how a market answer's body is parsed into a record: which JSON members are taken, what
 * absent ones read as, and which bodies give no record.
 */
#include <gtest/gtest.h>

#include "market/Response.h"

namespace korva {
namespace {

TEST(Response, TakesTheAnswersMembersByNameAndIgnoresTheRest) {
    auto r = Response::fromBody(
        R"({"distance": 12, "url": "http://m/seite?markt=3", "extra": [1, 2], "marktname": "Korva Markt Köln"})");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->marktname, "Korva Markt Köln");
    EXPECT_EQ(r->url, "http://m/seite?markt=3");
    EXPECT_EQ(r->distance, "12");  // a number member reads as its decimal text
    EXPECT_FALSE(r->valuesLoaded);

    // A missing member is no failure: it reads as an empty string.
    auto partial = Response::fromBody(R"({"marktname": "A", "valuesLoaded": true})");
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->distance, "");
    EXPECT_EQ(partial->url, "");
    EXPECT_TRUE(partial->valuesLoaded);
}

TEST(Response, ABodyThatIsNotOneJsonObjectGivesNoRecord) {
    // The array, string and null are valid JSON, yet no objects.
    for (const char* body : {"", "[{\"marktname\": \"A\"}]", "\"Korva Markt\"", "{\"marktname\": ", "<html>502</html>",
                             "null"}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(Response::fromBody(body).has_value());
    }
}

}  // namespace
}  // namespace korva
