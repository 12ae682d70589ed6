/*
 * Checks how a record of named fields is filled from a JSON object, using one struct with three
 * texts and a flag. Each test passes a body through readAnswer and then compares both the returned
 * success and the fields, including those that had a value beforehand.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/json/Json.h"
#include "platform/json/JsonRecord.h"

namespace korva {
namespace {

// Shaped like the market service's answer record.
struct MarketAnswer {
    std::string marktname;
    std::string url;
    std::string distance;
    bool valuesLoaded = false;
};

// Binds each member name to a field of a by reference, so readFrom writes straight into the
// caller's struct. The result is false if the body is not a single object.
bool readAnswer(std::string_view body, MarketAnswer& a) {
    return JsonRecord()
        .text("marktname", a.marktname)
        .text("url", a.url)
        .text("distance", a.distance)
        .flag("valuesLoaded", a.valuesLoaded)
        .readFrom(Json::parse(body));
}

TEST(JsonRecord, MapsSameNamedMembersAndIgnoresTheRest) {
    MarketAnswer a;
    ASSERT_TRUE(readAnswer(R"({"marktname": "Köln-Süd", "url": "https://m.example/k", "distance": "12",
                               "valuesLoaded": true, "oeffnungszeiten": "8-20", "nested": {"marktname": "x"}})",
                           a));
    EXPECT_EQ(a.marktname, "Köln-Süd");
    EXPECT_EQ(a.url, "https://m.example/k");
    EXPECT_EQ(a.distance, "12");
    EXPECT_TRUE(a.valuesLoaded);
}

TEST(JsonRecord, MissingNullOrMistypedMembersLeaveTheirFields) {
    MarketAnswer a;
    // A value set beforehand tells a field left alone from one overwritten with empty text.
    a.url = "vorher";
    ASSERT_TRUE(readAnswer(R"({"marktname": "Nord", "url": null, "distance": 7, "valuesLoaded": "true"})", a));
    EXPECT_EQ(a.marktname, "Nord");
    EXPECT_EQ(a.url, "vorher");
    EXPECT_EQ(a.distance, "7");  // a number still has its decimal text
    EXPECT_FALSE(a.valuesLoaded);

    MarketAnswer b;
    ASSERT_TRUE(readAnswer(R"({"marktname": ["Nord"], "distance": {"km": 3}})", b));
    EXPECT_EQ(b.marktname, "");
    EXPECT_EQ(b.distance, "");
}

TEST(JsonRecord, AnythingButOneObjectIsRefusedAndTouchesNothing) {
    // Covers text that does not parse as well as valid JSON of the wrong kind: an array, a string
    // and null.
    for (const char* body : {"", "[{\"marktname\": \"A\"}]", "\"marktname\"", "null", "<html>"}) {
        SCOPED_TRACE(body);
        MarketAnswer a;
        a.marktname = "alt";
        EXPECT_FALSE(readAnswer(body, a));
        EXPECT_EQ(a.marktname, "alt");
        EXPECT_FALSE(a.valuesLoaded);
    }
}

}  // namespace
}  // namespace korva
