/*
 * Pins down how JSON text is parsed and how its values are read as text, numbers and comparisons.
 * A table runs each reading rule over one member written in many ways; the other tests cover
 * navigation, lifetime, limits and list bodies. Bad input never surfaces as an exception here: it
 * gives an absent value, through which further access stays absent. Tests that look at the log
 * note the next sequence number before parsing, so that they see only their own lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/engine/Log.h"
#include "platform/json/Json.h"

namespace korva {
namespace {

// One member "f" of an object, written as raw JSON (empty: member missing),
// and what each reading rule must give for it.
struct ReadCase {
    const char* raw;
    // Strings come back unescaped and numbers as decimal text; null, missing members, objects and
    // arrays all give an empty text.
    const char* text;
    // The lenient reading: a fraction is cut off towards zero, an exponent is applied, and values
    // beyond 32 bits stop at the nearest limit. Text that is not entirely a number gives 0.
    std::int32_t number;
    // The strict reading: a fraction, an exponent or a value outside 32 bits gives 0 instead of an
    // approximation. A sign, leading zeros and surrounding white space are accepted.
    std::int32_t wholeNumber;
    // True only for a JSON string that is exactly "1"; the number 1 does not match, nor do "01"
    // and " 1".
    bool equalsOne;
    // True for a missing member and for null, but not for an empty string, an object or an array,
    // although their text is empty too.
    bool absent;
};

// The two number columns part where a value does not fit exactly. The string "12.7" reads as 12
// and 0, "1e3" as 1000 and 0, and "2147483648" as 2147483647 and 0. The unquoted number 12.0 is
// whole, because its text is already "12".
const ReadCase kReadCases[] = {
    // raw                          text                  number        whole        =="1"  absent
    {"",                            "",                   0,            0,           false, true},
    {"null",                        "",                   0,            0,           false, true},
    {"\"1\"",                       "1",                  1,            1,           true,  false},
    {"1",                           "1",                  1,            1,           false, false},
    {"\"01\"",                      "01",                 1,            1,           false, false},
    {"\" 1\"",                      " 1",                 1,            1,           false, false},
    {"\"\"",                        "",                   0,            0,           false, false},
    {"\"abc\"",                     "abc",                0,            0,           false, false},
    {"\"12abc\"",                   "12abc",              0,            0,           false, false},
    {"42",                          "42",                 42,           42,          false, false},
    {"-7",                          "-7",                 -7,           -7,          false, false},
    {"12.0",                        "12",                 12,           12,          false, false},
    {"12.7",                        "12.7",               12,           0,           false, false},
    {"-12.7",                       "-12.7",              -12,          0,           false, false},
    {"\"12.7\"",                    "12.7",               12,           0,           false, false},
    {"\"-12.7\"",                   "-12.7",              -12,          0,           false, false},
    {"\"0.9999999999999999999\"",   "0.9999999999999999999", 0,         0,           false, false},
    {"\"1e3\"",                     "1e3",                1000,         0,           false, false},
    {"\"2.5E+2\"",                  "2.5E+2",             250,          0,           false, false},
    {"\"1234e-2\"",                 "1234e-2",            12,           0,           false, false},
    {"\"1e\"",                      "1e",                 0,            0,           false, false},
    {"\"+5\"",                      "+5",                 5,            5,           false, false},
    {"\" 7 \"",                     " 7 ",                7,            7,           false, false},
    {"\"\\t-42\\n\"",               "\t-42\n",            -42,          -42,         false, false},
    {"\"--5\"",                     "--5",                0,            0,           false, false},
    {"\"+-5\"",                     "+-5",                0,            0,           false, false},
    {"\"5 5\"",                     "5 5",                0,            0,           false, false},
    {"\"0x10\"",                    "0x10",               0,            0,           false, false},
    {"\"inf\"",                     "inf",                0,            0,           false, false},
    {"\"nan\"",                     "nan",                0,            0,           false, false},
    {"\"-0\"",                      "-0",                 0,            0,           false, false},
    {"\"2147483647\"",              "2147483647",         2147483647,   2147483647,  false, false},
    {"\"2147483648\"",              "2147483648",         2147483647,   0,           false, false},
    {"\"-2147483648\"",             "-2147483648",        INT32_MIN,    INT32_MIN,   false, false},
    {"\"-2147483649\"",             "-2147483649",        INT32_MIN,    0,           false, false},
    {"\"00000000000000000042\"",    "00000000000000000042", 42,         42,          false, false},
    {"\"99999999999999999999\"",    "99999999999999999999", 2147483647, 0,           false, false},
    {"\"1e400\"",                   "1e400",              2147483647,   0,           false, false},
    {"\"-1e99999999999999\"",       "-1e99999999999999",  INT32_MIN,    0,           false, false},
    {"\"1e-400\"",                  "1e-400",             0,            0,           false, false},
    {"2147483648",                  "2147483648",         2147483647,   0,           false, false},
    {"-2147483649",                 "-2147483649",        INT32_MIN,    0,           false, false},
    {"18446744073709551615",        "18446744073709551615", 2147483647, 0,           false, false},
    {"1e300",                       "1e+300",             2147483647,   0,           false, false},
    {"-1e300",                      "-1e+300",            INT32_MIN,    0,           false, false},
    {"{\"a\": \"1\"}",              "",                   0,            0,           false, false},
    {"[\"1\"]",                     "",                   0,            0,           false, false},
};

TEST(JsonReadingRules, EveryRuleOnEveryKindOfField) {
    for (const ReadCase& c : kReadCases) {
        std::string raw = c.raw;
        // An empty raw text builds an object without "f"; anything else is pasted in unquoted, so
        // the table itself decides between string and number.
        std::string doc = raw.empty() ? "{\"other\": 1}" : "{\"f\": " + raw + "}";
        JsonValue f = Json::parse(doc).member("f");
        // Names the row in a failure message, since every row fails on the same source lines.
        SCOPED_TRACE("field " + (raw.empty() ? std::string("<missing>") : raw));
        EXPECT_EQ(f.text(), c.text);
        EXPECT_EQ(f.number(), c.number);
        EXPECT_EQ(f.wholeNumber(), c.wholeNumber);
        EXPECT_EQ(f.equals("1"), c.equalsOne);
        EXPECT_EQ(f.isAbsent(), c.absent);
    }
}

TEST(JsonReadingRules, ComparisonMatchesOnlyStringsWithEqualContent) {
    JsonValue entry = Json::parse(R"({"num": 3, "str": "3", "padded": "3 ", "cat": "Parkett"})");
    // The member is a number, and comparison does not convert it, even though its text would be
    // "3".
    EXPECT_FALSE(entry.member("num").equals("3"));
    EXPECT_TRUE(entry.member("str").equals("3"));
    EXPECT_FALSE(entry.member("padded").equals("3"));
    EXPECT_TRUE(entry.member("cat").equals("Parkett"));
    EXPECT_FALSE(entry.member("cat").equals("parkett"));
    // A missing member reads as empty text but does not equal the empty string, so equals("") can
    // tell it from a member that is present and empty.
    EXPECT_FALSE(entry.member("missing").equals(""));
}

TEST(JsonTree, ArraysObjectsAndOutOfRangeAccessReadAsAbsent) {
    JsonValue list = Json::parse(R"([{"id": "1", "sub": {"x": [10, 20]}}, {"id": "2"}, null])");
    // The null entry counts as an element, so the size is 3 and index 3 is the first one past the
    // end.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at(0).member("id").text(), "1");
    EXPECT_EQ(list.at(0)["sub"]["x"].at(1).number(), 20);
    EXPECT_EQ(list.at(1).member("id").text(), "2");
    // A null element and an index past the end cannot be told apart through isAbsent; only size()
    // shows the difference.
    EXPECT_TRUE(list.at(2).isAbsent());
    EXPECT_TRUE(list.at(3).isAbsent());
    // Chains through missing parts stay safe and absent all the way down.
    EXPECT_TRUE(list.at(7).member("id").at(0).isAbsent());
    EXPECT_TRUE(list.member("id").isAbsent());
    EXPECT_EQ(list.at(0).size(), 0u);  // an object has no elements
    EXPECT_TRUE(list.at(0).at(0).isAbsent());
}

TEST(JsonTree, ValueKeepsItsDocumentAlive) {
    JsonValue inner;
    {
        JsonValue root = Json::parse(R"({"a": {"b": "bleibt"}})");
        // Only inner survives the block. It has to keep the parsed document alive by itself,
        // because root, the only other handle to it, is gone when the text is read.
        inner = root.member("a").member("b");
    }
    EXPECT_EQ(inner.text(), "bleibt");
}

TEST(JsonParse, UnreadableTextIsAbsentWithAnInformationLine) {
    const std::string cases[] = {
        "",
        "<html>502 Bad Gateway</html>",
        "[1, 2",
        "{\"a\": 1} trailing",
        "{\"a\": \"\xff\xfe\"}",  // not UTF-8
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // Taken before parsing, so that since() returns only what this one call logs.
        std::size_t from = Log::nextSequence();
        JsonValue v = Json::parse(text);
        EXPECT_TRUE(v.isAbsent());
        EXPECT_EQ(v.size(), 0u);
        auto lines = Log::since(from);
        // Exactly one line for each failed parse, at Info level: unreadable input is reported but
        // not treated as an error of the program.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, LogLevel::Info);
        EXPECT_NE(lines[0].text.find("JSON"), std::string::npos);
    }
}

TEST(JsonParse, NestingIsLimitedButBracketsInStringsDoNotCount) {
    // Builds depth opening brackets followed by as many closing ones; a depth of 3 gives "[[[]]]".
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit itself is still allowed: the outermost array holds one element, the next array.
    // One level more makes the whole document absent, not just its innermost part.
    EXPECT_EQ(Json::parse(nested(Json::kMaxDepth)).size(), 1u);
    EXPECT_TRUE(Json::parse(nested(Json::kMaxDepth + 1)).isAbsent());
    // A hostile body far beyond any stack.
    EXPECT_TRUE(Json::parse(nested(1'000'000)).isAbsent());

    std::string brackets(1000, '[');
    // The string holds 1000 opening brackets, an escaped quote and a brace. Whatever counts the
    // depth must also honour the backslash; taking the escaped quote for the end of the string
    // would make the brace after it count.
    JsonValue s = Json::parse("[\"" + brackets + "\\\"{\"]");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.at(0).text(), brackets + "\"{");
}

TEST(JsonParse, TextLargerThanTheLimitIsNotRead) {
    // The content alone fills the limit, so the two quotes push the text over it by two bytes.
    std::string big = "\"" + std::string(Json::kMaxBytes, 'a') + "\"";
    std::size_t from = Log::nextSequence();
    EXPECT_TRUE(Json::parse(big).isAbsent());
    ASSERT_FALSE(Log::since(from).empty());
    // The text would be valid JSON if it were short enough, so the message has to name the size as
    // the reason.
    EXPECT_NE(Log::since(from)[0].text.find("larger"), std::string::npos);
}

TEST(JsonParseList, BodyThatIsNoArrayIsAListWithoutEntries) {
    EXPECT_EQ(Json::parseList(R"([{"id": "1"}, {"id": "2"}])").size(), 2u);
    EXPECT_EQ(Json::parseList("[]").size(), 0u);
    // The third body is a JSON string that merely looks like an array inside; it must not be
    // parsed a second time.
    for (const char* body : {"", "{\"id\": \"1\"}", "\"[1,2]\"", "42", "null", "nonsense"}) {
        SCOPED_TRACE(body);
        JsonValue list = Json::parseList(body);
        EXPECT_EQ(list.size(), 0u);
        // The result behaves like an empty list for index and member access too, so callers can
        // loop over it without checking the kind first.
        EXPECT_TRUE(list.at(0).isAbsent());
        EXPECT_TRUE(list.member("id").isAbsent());
    }
}

}  // namespace
}  // namespace korva
