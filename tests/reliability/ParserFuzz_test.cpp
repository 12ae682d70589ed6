// Random and mutated input to every parser that text from outside reaches.
// Each check is a rule the result must obey, judged against an oracle of its
// own (a reference reading of numbers, the byte count of the first UTF-8
// character, the cell name rebuilt from its parts), never against the
// parser's own answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>

#include <nlohmann/json.hpp>

#include "Fuzz.h"
#include "catalogue/CatalogueEntry.h"
#include "catalogue/CatalogueStore.h"
#include "editor/Dieleneigenschaften.h"
#include "platform/engine/Log.h"
#include "platform/json/Json.h"
#include "platform/json/JsonRecord.h"
#include "platform/json/NumberText.h"
#include "platform/json/ServerTime.h"
#include "platform/settings/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;

// Shared by the soaks below except the one on preference files, which sets its own count. No
// divisor is passed, so sanitizer builds use the default of 10.
const int kCases = scaledCount(10000);

// The range from tab to carriage return covers tab, line feed, vertical tab, form feed and
// carriage return. Written out by hand so it depends on no locale and takes negative char values,
// which std::isspace does not allow; bytes from 0x80 up are not space.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result is a view into the caller's text, so that text must outlive it. Empty or all-blank
// input gives an empty view. A NUL is not space and stays, which makes the readers below refuse
// it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Reference reading of a whole number: sign and digits after trimming, the
// value worked out in 128 bits.
std::optional<std::int32_t> referenceWhole(std::string_view text) {
    std::string_view s = trimmed(text);
    bool negative = false;
    // Takes one sign at most: in "+-5" the minus is left over and the digit loop refuses it.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Checked after the sign is gone, so "", blanks alone and a bare "-" all end here as no
    // number.
    if (s.empty()) return std::nullopt;
    __int128 value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Stops long digit runs before the 128-bit value could overflow. 2^40 is far outside 32
        // bits, so nothing valid is lost, and leading zeros do not count towards it: "0007" is
        // still 7.
        if (value > (__int128{1} << 40)) return std::nullopt;
    }
    // The sign goes on before the range check because the range is lopsided: "-2147483648" is
    // valid while "2147483648" is not.
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The decimal grammar the truncating reader accepts: [+-] (d+ [. d*] | . d+) [(e|E) [+-] d+].
bool isDecimalText(std::string_view text) {
    std::string_view s = trimmed(text);
    std::size_t i = 0;
    // Moves i past a run of digits and returns its length, so the callers below can tell a missing
    // part from a present one.
    auto digits = [&] {
        std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t whole = digits();
    std::size_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = digits();
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while ".", "+" and "e5"
    // have none and fail.
    if (whole + fraction == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        // Once an e is there its digits are required, so "1e" and "1e+" are refused rather than
        // read as 1.
        if (digits() == 0) return false;
    }
    // Whatever the grammar did not consume makes the text no number: "1.2.3" stops at the second
    // point with i at 3 of 5.
    return i == s.size();
}

// The value cut toward zero must sit within one of the double reading (the
// double may round a long fraction up to the next whole number).
void expectTruncatedReading(std::string_view text, std::optional<std::int32_t> got, const std::string& where) {
    // Acceptance is compared both ways: a value for bad text fails just like no value for good
    // text. An ASSERT leaves this helper but not the calling test, which is why the loops look at
    // HasFailure themselves.
    ASSERT_EQ(got.has_value(), isDecimalText(text)) << where;
    if (!got) return;
    // strtod needs a terminating NUL, which a string_view does not promise, hence the copy.
    std::string copy(trimmed(text));
    double d = std::strtod(copy.c_str(), nullptr);
    double cut = std::trunc(d);
    // Out-of-range values are expected to saturate instead of being refused. "1e400" comes from
    // strtod as infinity, stays infinite through trunc and is clamped to 2147483647.
    double clamped = std::clamp(cut, -2147483648.0, 2147483647.0);
    EXPECT_LE(std::fabs(static_cast<double>(*got) - clamped), 1.0) << where << " reads as " << *got;
    // The tolerance of one is too loose around zero: reading "-0.5" as 1 is within one of the cut
    // value 0, yet has the wrong sign. A result of 0 is left out since it carries no sign.
    if (*got != 0 && d != 0) {
        EXPECT_EQ(*got < 0, d < 0) << where << " changes sign";
    }
}

std::string caseLabel(std::uint64_t seed, int index, std::string_view input) {
    return "case " + std::to_string(index) + " (KORVA_FUZZ_SEED=" + std::to_string(seed) + "), input \"" + shown(input) +
           "\"";
}

// Every node of a tree, walked without recursion so a deep document cannot
// blow the test's own stack.
template <class Visit>
void walk(const JsonValue& root, Visit visit) {
    // Pending nodes wait in a vector on the heap, so depth costs memory there and not call frames.
    // Siblings are visited last to first, which is fine because the visitors judge each node by
    // itself.
    std::vector<JsonValue> todo{root};
    while (!todo.empty()) {
        // Copied out before pop_back, as a reference into the vector would dangle after it and
        // after the push_backs below.
        JsonValue v = todo.back();
        todo.pop_back();
        visit(v);
        if (v.isArray()) {
            for (std::size_t i = 0; i < v.size(); ++i) todo.push_back(v.at(i));
        } else if (v.isObject()) {
            // Children are fetched through member(), not taken from the raw node, so the walk also
            // exercises the lookup the app uses.
            for (const auto& [key, child] : v.node()->items()) todo.push_back(v.member(key));
        }
    }
}

// Reading rules of one node: a whole number is the reference reading of its
// text, a string's number is the decimal reading of its content, a JSON
// number's text reads back as the same number.
void expectReadingRules(const JsonValue& v, const std::string& where) {
    // Holds for nodes of every kind. Text that is no whole number must give 0, so the string
    // "12.5" has wholeNumber 0 although its decimal reading below is about 12.
    EXPECT_EQ(v.wholeNumber(), referenceWhole(v.text()).value_or(0)) << where << " text \"" << shown(v.text()) << "\"";
    if (v.isString()) {
        std::string content = v.text();
        std::optional<std::int32_t> decimal = parseTruncatedNumber(content);
        // The parser's answer is first held against the oracle; after that it may serve as the
        // expected value for number() on the next line.
        expectTruncatedReading(content, decimal, where);
        EXPECT_EQ(v.number(), decimal.value_or(0)) << where;
        EXPECT_TRUE(v.equals(content)) << where;
    } else if (v.node() && v.node()->is_number()) {
        std::string text = v.text();
        EXPECT_TRUE(isDecimalText(text)) << where << ": number's text \"" << text << "\" does not read as a number";
        double d = v.node()->get<double>();
        // Within one rather than equal, for the same reason as in expectTruncatedReading: the
        // double can already be rounded up to the next whole number. Numbers past 32 bits must
        // saturate at the limits.
        EXPECT_LE(std::fabs(static_cast<double>(v.number()) - std::clamp(std::trunc(d), -2147483648.0, 2147483647.0)),
                  1.0)
            << where;
        EXPECT_FALSE(v.equals(text)) << where << ": a number never equals a text";
    } else if (v.isAbsent() || v.isArray() || v.isObject()) {
        // Nodes without a scalar value must read as empty text and 0, so callers can read a
        // missing or wrongly shaped field without asking first.
        EXPECT_EQ(v.text(), "") << where;
        EXPECT_EQ(v.number(), 0) << where;
    }
}

// The same fields appear as texts and as numbers, with some missing, null or empty, because
// readers must cope with both spellings. The second covering has the number 1 for
// bodenbelag_textur where the first has the text "1", which selects the other texture rule. The
// last two seeds are an empty list and a document that is no list.
std::vector<std::string> catalogueSeeds() {
    return {
        R"([{"id":"1","category":"Laminat","title":"Laminat","imgurl":"http://127.0.0.1:1/bilder/a.jpg","zeit":"1700000000"},)"
        R"({"id":"19","category":"Teppich","title":"Teppich","imgurl":"/bilder/b.png","zeit":1700000001}])",
        R"([{"bodenbelag_id":7,"bodenbelag_name":"Solvara Eiche Caucasus","bodenbelag_title":"Solvara Eiche Caucasus",)"
        R"("bodenbelag_description":"Eiche","bodenbelag_category":"1","bodenbelag_size_width":1286,)"
        R"("bodenbelag_size_height":"194","bodenbelag_detail_img_url":"http://127.0.0.1:1/bilder/d.jpg",)"
        R"("bodenbelag_textur":"1","bodenbelag_textur_1":"http://127.0.0.1:1/bilder/t1.jpg","zeit":1700000002},)"
        R"({"bodenbelag_id":"8","bodenbelag_name":"Fünf","bodenbelag_title":"Fünf","bodenbelag_category":3,)"
        R"("bodenbelag_size_width":"1380","bodenbelag_size_height":193,"bodenbelag_textur":1,)"
        R"("bodenbelag_textur_1":"","bodenbelag_textur_2":null,"bodenbelag_textur_3":"/bilder/3.jpg",)"
        R"("bodenbelag_textur_4_top":"/bilder/4o.jpg","bodenbelag_textur_4_bottom":"/bilder/4u.jpg","zeit":"12.5"}])",
        "[]",
        R"({"not":"a list"})",
    };
}

TEST(ParserFuzz, JsonTreesObeyTheReadingRules) {
    const std::uint64_t seed = runSeed();
    Log::setSink(nullptr);
    auto seeds = catalogueSeeds();
    seeds.push_back(R"({"marktname":"Markt Nord","url":"http://x/markt","distance":"3.4","valuesLoaded":true})");
    // Edges of the number types: past the range of a double in both directions, one past unsigned
    // 64 bits, one below signed 64 bits, and a fraction whose nearest double is 1.0. The text at
    // the end holds an escaped surrogate pair.
    seeds.push_back(R"([1e400, -1e400, 18446744073709551616, -9223372036854775809, 0.99999999999999999, "\u00e4\ud83d\ude00"])");
    for (int i = 0; i < kCases; ++i) {
        // A fresh generator for each case, so what earlier cases drew cannot shift this one.
        Fuzz fuzz(caseSeed(seed, static_cast<std::uint64_t>(i)));
        std::string text = fuzz.input(seeds, 512);
        std::string where = caseLabel(seed, i, text);
        JsonValue doc = Json::parse(text);
        // The library's verdict is used one way only. Text it rejects must give no value, but text
        // it accepts may still be refused, since Json::parse has a depth limit of its own.
        bool accepted = nlohmann::json::accept(text);
        if (!accepted) {
            EXPECT_TRUE(doc.isAbsent()) << where << ": text that is no JSON gave a value";
        }
        JsonValue list = Json::parseList(text);
        // parseList may differ from parse only by dropping documents that are no list; those must
        // come out with size 0, so a loop over the result simply does nothing.
        EXPECT_EQ(list.isArray(), doc.isArray()) << where;
        if (!list.isArray()) {
            EXPECT_EQ(list.size(), 0u) << where;
        }
        // An absent document is walked too: it is a single node and must obey the rules for absent
        // values.
        walk(doc, [&](const JsonValue& v) { expectReadingRules(v, where); });
        if (::testing::Test::HasFailure()) return;
    }
    Log::clear();
}

// Nesting at and past the limit, balanced or not: no crash, and a document
// deeper than the limit is not read at all.
TEST(ParserFuzz, DeepNestingIsRefusedWithoutRunningAway) {
    Log::setSink(nullptr);
    struct Case {
        std::size_t depth;
        bool balanced;
        bool read;
    };
    // The first two cases pin the limit from both sides: exactly kMaxDepth is read, one level more
    // is not. The unbalanced text would be refused as broken JSON anyway; it is here to show that
    // 100000 open brackets do no harm.
    for (Case c : {Case{Json::kMaxDepth, true, true}, Case{Json::kMaxDepth + 1, true, false},
                   Case{100000, true, false}, Case{100000, false, false}}) {
        std::string text = std::string(c.depth, '[') + (c.balanced ? std::string(c.depth, ']') : "");
        EXPECT_EQ(!Json::parse(text).isAbsent(), c.read) << "depth " << c.depth;
        std::string objects;
        // Objects need a value at the core, so for depth 2 the text is {"a":{"a":1}}. The 1 adds
        // no level: at kMaxDepth objects the document must still be read.
        for (std::size_t i = 0; i < c.depth; ++i) objects += "{\"a\":";
        objects += "1" + (c.balanced ? std::string(c.depth, '}') : "");
        EXPECT_EQ(!Json::parse(objects).isAbsent(), c.read) << "object depth " << c.depth;
    }
    Log::clear();
}

// Reads each list as the app would and compares the count of newer entries, the entry fields, the
// texture downloads and the file paths with values worked out from the raw fields. Input that is
// no list has size 0, skips the inner loop and must give a count of 0.
TEST(ParserFuzz, CatalogueEntriesAreReadByTheirRules) {
    const std::uint64_t seed = runSeed() + 1;
    Log::setSink(nullptr);
    const auto seeds = catalogueSeeds();
    DataFolder folder((fs::temp_directory_path() / "korva-reliability-names").string());
    CatalogueStore store(folder);
    // The closing slash matters for the prefix checks: without it a neighbour folder whose name
    // merely begins the same would pass as inside, and the search for further slashes would hit
    // the separator itself. The folder text must not be empty, because back() is called on it.
    auto withSlash = [](std::string folder) { return folder.back() == '/' ? folder : folder + "/"; };
    const std::string pictures = withSlash(store.pictureFolder());
    const std::string material = withSlash(store.materialFolder());
    const char* textureFields[] = {"bodenbelag_textur_1", "bodenbelag_textur_2", "bodenbelag_textur_3",
                                   "bodenbelag_textur_4_top", "bodenbelag_textur_4_bottom"};
    for (int i = 0; i < kCases; ++i) {
        Fuzz fuzz(caseSeed(seed, static_cast<std::uint64_t>(i)));
        std::string text = fuzz.input(seeds, 512);
        std::string where = caseLabel(seed, i, text);
        JsonValue list = Json::parseList(text);
        // The range runs from below zero to one above the largest zeit in the seeds, 1700000002,
        // so a case can have all entries newer or none.
        std::int32_t last = static_cast<std::int32_t>(fuzz.between(-5, 1700000003));
        std::int32_t newer = newerEntryCount(list, last);
        std::size_t expectedNewer = 0;
        for (std::size_t e = 0; e < list.size(); ++e) {
            JsonValue entry = list.at(e);
            // Strictly later counts; an equal time does not. A zeit that is no whole number stands
            // for 0, so such an entry is newer only when last is negative: 0 > -5 adds one, 0 > 0
            // adds nothing.
            expectedNewer += referenceWhole(entry["zeit"].text()).value_or(0) > last;

            CategoryEntry category = CategoryEntry::read(entry);
            // The entry's own zeit follows the decimal reading, unlike the count above: "12.5" is
            // cut to a number here but counts as 0 there.
            EXPECT_EQ(category.zeit, entry["zeit"].number()) << where;
            CoveringEntry covering = CoveringEntry::read(entry);
            // Only the text "1" switches to a single texture; the number 1 does not.
            EXPECT_EQ(covering.oneTexture, entry["bodenbelag_textur"].isString() &&
                                               entry["bodenbelag_textur"].text() == "1")
                << where;
            auto downloads = covering.textureDownloads();
            std::size_t present = 0;
            for (const char* field : textureFields) present += !entry[field].isAbsent();
            // With one texture the remaining texture fields are ignored even when filled, so there
            // is at most one download. Otherwise each field that is present gives exactly one.
            if (covering.oneTexture) {
                EXPECT_EQ(downloads.size(), entry["bodenbelag_textur_1"].isAbsent() ? 0u : 1u) << where;
            } else {
                EXPECT_EQ(downloads.size(), present) << where;
            }
            for (const auto& d : downloads) {
                EXPECT_FALSE(entry[d.field].isAbsent()) << where << ": download of absent " << d.field;
                EXPECT_EQ(d.url, entry[d.field].text()) << where;
            }
            // Text from the service names one file inside the picture folder, never a path.
            for (const std::string& title : {category.title, covering.title}) {
                // Refusing a title is a valid answer, so no path means nothing to check. A path
                // that is given must start with the picture folder and have no further slash,
                // which rules out titles that climb out or name a subfolder.
                auto path = store.picturePath(title);
                if (!path) continue;
                EXPECT_EQ(path->rfind(pictures, 0), 0u) << where;
                EXPECT_EQ(path->find('/', pictures.size()), std::string::npos) << where << " gave " << *path;
                EXPECT_TRUE(DataFolder::isSafeNamePart(title + ".jpg")) << where;
            }
            // Width, height and category come from the service as well and end up in the file
            // name, so the same containment rule is checked with them in the material folder.
            auto texture = store.texturePath(covering.width, covering.height, covering.category, covering.title,
                                             TextureElement::One);
            if (texture) {
                EXPECT_EQ(texture->rfind(material, 0), 0u) << where;
                EXPECT_EQ(texture->find('/', material.size()), std::string::npos) << where << " gave " << *texture;
            }
        }
        // The cast also catches a negative count, which would turn into a huge number and not
        // match.
        EXPECT_EQ(static_cast<std::size_t>(newer), expectedNewer) << where;
        if (::testing::Test::HasFailure()) return;
    }
    Log::clear();
}

TEST(ParserFuzz, ServerTimeDropsOneCharacterAndReadsAWholeNumber) {
    const std::uint64_t seed = runSeed() + 2;
    // The dropped first character is one, two, three or four bytes long across these seeds; "123"
    // has no extra character and so loses its 1 and reads as 23. The first literal is split
    // because a hex escape would otherwise swallow the digits after it.
    const std::vector<std::string> seeds = {"\xef\xbb\xbf" "1700000000", "x123", "123", " 2147483647", "\xc3\xa4-2147483648",
                                            "\xf0\x9f\x98\x80 42 ", "x2147483648"};
    for (int i = 0; i < kCases; ++i) {
        Fuzz fuzz(caseSeed(seed, static_cast<std::uint64_t>(i)));
        std::string body = fuzz.input(seeds, 32);
        std::string where = caseLabel(seed, i, body);
        std::size_t first = firstCharacterLength(body);
        if (body.empty()) {
            EXPECT_EQ(first, 0u) << where;
            EXPECT_FALSE(readServerTime(body).has_value()) << where;
            continue;
        }
        // These two must hold before going on: a length beyond the body would make substr below
        // throw, and a length of 0 would drop nothing.
        ASSERT_GE(first, 1u) << where;
        ASSERT_LE(first, std::min<std::size_t>(4, body.size())) << where;
        // Continuation bytes have the form 10xxxxxx. For a broken sequence the first character
        // must therefore end before the next byte that is not one.
        for (std::size_t b = 1; b < first; ++b)
            EXPECT_EQ(static_cast<unsigned char>(body[b]) & 0xC0, 0x80) << where << ": byte " << b << " taken as part of the first";
        // "x123" has first = 1 and must read as 123; "x2147483648" is one past the 32-bit range
        // and must give nothing.
        EXPECT_EQ(readServerTime(body), referenceWhole(std::string_view(body).substr(first))) << where;
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(ParserFuzz, NumberTextsAgreeWithTheReferenceReading) {
    const std::uint64_t seed = runSeed() + 3;
    for (int i = 0; i < kCases; ++i) {
        Fuzz fuzz(caseSeed(seed, static_cast<std::uint64_t>(i)));
        // Mostly clean number texts, which reach the range and rounding rules; the other three in
        // ten are mutated to try the refusals.
        std::string text = fuzz.chance(0.7) ? fuzz.numberText() : fuzz.mutate(fuzz.numberText());
        std::string where = caseLabel(seed, i, text);
        EXPECT_EQ(parseWholeNumber(text), referenceWhole(text)) << where;
        expectTruncatedReading(text, parseTruncatedNumber(text), where);
        if (::testing::Test::HasFailure()) return;
    }
}

// The marker text differs from an empty string, so a field the reader left alone can be told from
// one it set to "".
struct MarketAnswer {
    std::string marktname = "<unset>", url = "<unset>", distance = "<unset>";
    bool valuesLoaded = false;
};

TEST(ParserFuzz, MarketAnswerMapsOnlyWhatItCanTake) {
    const std::uint64_t seed = runSeed() + 4;
    Log::setSink(nullptr);
    const std::vector<std::string> seeds = {
        R"({"marktname":"Markt Nord","url":"http://127.0.0.1:1/markt/seite?id=3","distance":"3.4","valuesLoaded":true})",
        R"({"marktname":null,"url":["x"],"distance":12.75,"valuesLoaded":"true","extra":{}})",
        R"({"marktname":"\u00c4\ud83d\ude00","distance":1e400,"valuesLoaded":false})", "[]", "\"text\""};
    for (int i = 0; i < kCases; ++i) {
        Fuzz fuzz(caseSeed(seed, static_cast<std::uint64_t>(i)));
        std::string text = fuzz.input(seeds, 256);
        std::string where = caseLabel(seed, i, text);
        JsonValue doc = Json::parse(text);
        MarketAnswer r;
        bool read = JsonRecord()
                        .text("marktname", r.marktname)
                        .text("url", r.url)
                        .text("distance", r.distance)
                        .flag("valuesLoaded", r.valuesLoaded)
                        .readFrom(doc);
        ASSERT_EQ(read, doc.isObject()) << where;
        // Scalars are taken over as text, lists and objects leave the field untouched. In the
        // second seed the distance 12.75 arrives as text, while the url, being a list, stays
        // unset. A document that is no object changes no field.
        auto expectText = [&](const char* name, const std::string& field) {
            JsonValue m = doc[name];
            bool scalar = read && !m.isAbsent() && !m.isArray() && !m.isObject();
            EXPECT_EQ(field, scalar ? m.text() : std::string("<unset>")) << where << " field " << name;
        };
        expectText("marktname", r.marktname);
        expectText("url", r.url);
        expectText("distance", r.distance);
        JsonValue loaded = doc["valuesLoaded"];
        // Only a real JSON boolean sets the flag; the text "true" in the second seed leaves it
        // false.
        EXPECT_EQ(r.valuesLoaded, read && loaded.isBool() && loaded.boolean()) << where;
        // The node is tested before it is used because a missing member need not have one.
        if (read && doc["distance"].node() && doc["distance"].node()->is_number()) {
            EXPECT_TRUE(isDecimalText(r.distance)) << where << ": distance shows as \"" << r.distance << "\"";
        }
        if (::testing::Test::HasFailure()) return;
    }
    Log::clear();
}

TEST(ParserFuzz, SettingsParseOrNameTheLine) {
    const std::uint64_t seed = runSeed() + 5;
    Log::setSink(nullptr);
    // Used for both the password and the map key in the seed, so a single search of the error
    // message covers both.
    const std::string secret = "Geheim-7f3a9c";
    const std::vector<std::string> seeds = {
        "{\n  \"catalogueBaseUrl\": \"http://127.0.0.1:8080\",\n  \"marketUser\": \"korva\",\n  \"marketPassword\": \"" +
            secret + "\",\n  \"mapKey\": \"" + secret + "\",\n  \"networkReachable\": true\n}\n",
        "{\"marketPositions\": [[52.5, 13.4], [48.1, 11.6]], \"location\": {\"lat\": 52.52, \"lon\": 13.40}}",
        "{}", "{\"unknownKey\": 1}\n"};
    const std::regex namesLine("line [0-9]+");
    std::string thrown;
    int throwCount = 0;
    for (int i = 0; i < kCases; ++i) {
        Fuzz fuzz(caseSeed(seed, static_cast<std::uint64_t>(i)));
        std::string text = fuzz.input(seeds, 256);
        std::string where = caseLabel(seed, i, text);
        SettingsResult result;
        try {
            result = Settings::parse(text);
        } catch (const std::exception& e) {
            // The app would end right at start-up (std::terminate) instead of
            // naming the line. Reported once below; the other cases go on.
            if (thrown.empty()) thrown = where + ": " + e.what();
            ++throwCount;
            continue;
        }
        if (result.ok()) {
            EXPECT_TRUE(result.error.empty()) << where;
            const Settings& s = *result.settings;
            std::string dump = s.dumpRedacted();
            // The check on empty is needed: searching for an empty text succeeds at position 0, so
            // settings without a password would fail the test.
            if (!s.marketPassword().empty()) {
                EXPECT_EQ(dump.find(s.marketPassword()), std::string::npos) << where;
            }
            if (!s.mapKey().empty()) {
                EXPECT_EQ(dump.find(s.mapKey()), std::string::npos) << where;
            }
        } else {
            // A refusal has to tell the user where to look, whatever the kind of mistake, but must
            // not quote the secret from that line.
            EXPECT_TRUE(std::regex_search(result.error, namesLine)) << where << ": error \"" << result.error << "\"";
            EXPECT_EQ(result.error.find(secret), std::string::npos) << where << ": the error shows a secret";
        }
        if (::testing::Test::HasFailure()) return;
    }
    // Judged after the loop, so throwing cases are counted over the whole run, whereas a broken
    // rule ends it at the first case.
    EXPECT_EQ(throwCount, 0) << "Settings::parse threw instead of naming a line in " << throwCount
                             << " cases, first " << thrown;
    Log::clear();
}

// Inputs the soak found, kept as fixed cases: numbers past the range of a
// double, at the top level and inside a value the app reads.
TEST(ParserFuzz, SettingsWithOverflowingNumbersNameTheLine) {
    Log::setSink(nullptr);
    // The third text puts the number under a key the settings do not know: it must be refused too,
    // not skipped with the key.
    for (const char* text : {"{\"networkReachable\": 1e400}", "{\n  \"marketPositions\": [[1e999, 2]]\n}",
                             "{\"unknownKey\": -1e400}"}) {
        SettingsResult result;
        try {
            result = Settings::parse(text);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "\"" << text << "\": Settings::parse threw (the app aborts at start): " << e.what();
            continue;
        }
        EXPECT_FALSE(result.ok()) << text;
        EXPECT_NE(result.error.find("line "), std::string::npos) << text << ": " << result.error;
    }
    Log::clear();
}

// Reading a name and writing it back must give the same text, so no two texts stand for one cell.
// Names built from two 32-bit numbers must be accepted; others may be refused, but not accepted in
// a different spelling.
TEST(ParserFuzz, CellNamesAreAcceptedOnlyWhenTheyRebuildThemselves) {
    const std::uint64_t seed = runSeed() + 6;
    std::vector<std::string> seeds = {"0_0", "1_0", "0_-1", "-1_0", "2147483647_-2147483648", "-2_3", "12_345"};
    for (int i = 0; i < kCases; ++i) {
        Fuzz fuzz(caseSeed(seed, static_cast<std::uint64_t>(i)));
        std::string name;
        bool canonical = fuzz.chance(0.2);
        if (canonical) {
            // One coordinate spans all of 32 bits and the other stays near zero; the swap below
            // gives both rows and columns the wide range.
            CellPos pos{static_cast<std::int32_t>(fuzz.between(INT32_MIN, INT32_MAX)),
                        static_cast<std::int32_t>(fuzz.between(-3, 3))};
            if (fuzz.chance(0.5)) std::swap(pos.row, pos.col);
            name = std::to_string(pos.row) + "_" + std::to_string(pos.col);
        } else {
            name = fuzz.chance(0.5) ? fuzz.mutate(fuzz.pick(seeds)) : fuzz.numberText() + "_" + fuzz.numberText();
        }
        std::string where = caseLabel(seed, i, name);
        auto pos = Dieleneigenschaften::parseCellName(name);
        if (canonical) {
            EXPECT_TRUE(pos.has_value()) << where << ": a canonical name was refused";
        }
        if (pos) {
            // "01_2" shows the rule: read as row 1, column 2 it would rebuild to "1_2", so it has
            // to be refused.
            EXPECT_EQ(Dieleneigenschaften::cellName(*pos), name) << where;
            // Rebuilt here by hand as well, so a mistake shared by parseCellName and cellName
            // cannot hide.
            EXPECT_EQ(std::to_string(pos->row) + "_" + std::to_string(pos->col), name) << where;
        }
        if (::testing::Test::HasFailure()) return;
    }
}

// A file that cannot be opened gives an empty vector, which the callers' comparisons then show as
// a mismatch.
std::vector<std::uint8_t> fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode and an explicit length keep NULs and line breaks as they are, which the later
// byte-for-byte comparison relies on.
void writeBytes(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each case opens a real SQLite file with WAL and a full sync on every
// commit, which costs milliseconds where the other parsers take
// microseconds, so this soak runs 300 files rather than 10 000: enough to
// hit every page type of the small store with flips, cuts and copies.
TEST(ParserFuzz, PreferenceFilesAreReadWholeOrSetAside) {
    const std::uint64_t seed = runSeed() + 7;
    const int cases = scaledCount(300, 3);
    Log::setSink(nullptr);
    fs::path dir = fs::temp_directory_path() / ("korva-reliability-prefs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    // A sound store file to mutate, with both kinds of value and a long text
    // that spills onto an overflow page.
    fs::path validFile = dir / "valid.sqlite";
    {
        auto prefs = Preferences::open(validFile.string());
        ASSERT_FALSE(prefs->inMemory());
        std::vector<PrefWrite> writes = {PrefWrite::setInt("ErsteInstallation", 1),
                                         PrefWrite::setInt("LetzteAktualisierung", 1700000000),
                                         PrefWrite::setString("JSDatensatz1", std::string(6000, 'k')),
                                         PrefWrite::setString("Fav_0", "Solvara Eiche Caucasus"),
                                         PrefWrite::setInt("Fav_Anzahl", 1)};
        ASSERT_TRUE(prefs->writeBatch(writes));
    }
    // Fold the WAL into the main file so the bytes below are the whole store.
    {
        auto prefs = Preferences::open(validFile.string());
    }
    auto validBytes = fileBytes(validFile);
    // The long text alone has 6000 characters, so a smaller main file would mean its pages had not
    // left the WAL and the mutations would work on an incomplete store.
    ASSERT_GT(validBytes.size(), 4096u);
    const std::string valid(validBytes.begin(), validBytes.end());

    for (int i = 0; i < cases; ++i) {
        Fuzz fuzz(caseSeed(seed, static_cast<std::uint64_t>(i)));
        std::string bytes = fuzz.chance(0.25) ? fuzz.randomBytes(8192) : fuzz.mutate(valid);
        // Each case gets its own folder, so side files or set-aside files from one case cannot be
        // picked up by the next.
        fs::path caseDir = dir / std::to_string(i);
        fs::create_directories(caseDir);
        fs::path file = caseDir / "preferences.sqlite";
        writeBytes(file, bytes);
        std::string where = "file case " + std::to_string(i) + " (KORVA_FUZZ_SEED=" + std::to_string(runSeed()) +
                            "), " + std::to_string(bytes.size()) + " bytes";

        auto prefs = Preferences::open(file.string());
        ASSERT_NE(prefs, nullptr) << where;
        EXPECT_FALSE(prefs->inMemory()) << where << ": a bad file must make way for a new one";
        // Two outcomes are allowed: the file is taken as it is, or it is moved away and the store
        // starts empty. A mix, such as some keys kept from a refused file, is a failure.
        if (!prefs->setAsidePath().empty()) {
            EXPECT_TRUE(prefs->keys().empty()) << where << ": a refused file must give an empty store";
            auto kept = fileBytes(prefs->setAsidePath());
            EXPECT_EQ(std::string(kept.begin(), kept.end()), bytes) << where << ": the refused bytes were not kept whole";
        }
        // Whatever was read, every key reads without failing and the store takes new writes.
        for (const PrefEntry& e : prefs->entries()) {
            EXPECT_EQ(prefs->hasKey(e.key), true) << where;
        }
        EXPECT_TRUE(prefs->setInt("nachher", i)) << where;
        // Closes the store before it is opened again, so the second open has to find the value on
        // disk.
        prefs.reset();
        auto again = Preferences::open(file.string());
        // Also catches damage missed by the first open: a file accepted then but refused now would
        // lose what the app had written in between.
        EXPECT_TRUE(again->setAsidePath().empty()) << where << ": a store the app wrote was refused on the next start";
        EXPECT_EQ(again->getInt("nachher"), i) << where;
        again.reset();
        fs::remove_all(caseDir);
        // Leaves the loop rather than the test, so the folder is still removed below.
        if (::testing::Test::HasFailure()) break;
    }
    fs::remove_all(dir);
    Log::clear();
}

}  // namespace
}  // namespace korva::test
