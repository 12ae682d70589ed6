/*
 * Checks what the catalogue hands out, first through a running server and then on catalogue
 * objects built in the test. The server tests ask for the category list, the covering list and the
 * time, and compare fields across those answers; the picture tests take an address out of a list,
 * cut off the base URL and fetch the rest. One rule ties the answers together: no entry's "zeit"
 * may lie above the server time, and an accepted touch has to move both forward. The plain TESTs
 * further down need no server and look at repeatability, drawing from several threads, tones and
 * slugs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <span>

#include "ServiceFixture.h"
#include "platform/storage/ImageCodec.h"
#include "tools/service/Catalogue.h"
#include "tools/service/DemoCatalogue.h"

namespace korva::service::testing {
namespace {

using nlohmann::json;

// The covering fields that hold picture addresses. Some coverings leave out part of the textures,
// so a loop over these names asks isAbsent before it reads a value.
constexpr const char* kAddressFields[] = {"bodenbelag_detail_img_url", "bodenbelag_textur_1", "bodenbelag_textur_2",
                                          "bodenbelag_textur_3",       "bodenbelag_textur_4_top",
                                          "bodenbelag_textur_4_bottom"};

// Accepts "0" and "194" but not "", "0194", "-5" or "19.4". The size test lets a lone zero through
// while any longer text starting with zero fails.
bool isPlainDecimal(const std::string& text) {
    // The lambda takes unsigned char because std::isdigit is undefined for negative values, which
    // the bytes of an umlaut become where char is signed.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) &&
           (text.size() == 1 || text.front() != '0');
}

// The app reads sizes as text for file names: the text of a number or the
// content of a digit string.
std::string sizeText(const json& v) { return v.is_string() ? v.get<std::string>() : std::to_string(v.get<long long>()); }

// A missing key and an explicit null count as the same thing. The contains test has to come first,
// since reading a missing key of a const json object is undefined.
bool isAbsent(const json& entry, const char* field) { return !entry.contains(field) || entry[field].is_null(); }

// Turns raw answers into values for the tests below. The server must be running, because the
// helpers ask it again at each call or read its base URL; nothing is kept between calls, so a list
// fetched after a touch shows the touch.
class CatalogueProtocol : public ServiceFixture {
protected:
    json list(const std::string& request) {
        // The last argument switches exceptions off. A malformed body then gives a discarded
        // value, for which is_array() is false, and the failure names the request instead of
        // ending the test with a parse error.
        json parsed = json::parse(catalogueBody(request), nullptr, false);
        EXPECT_TRUE(parsed.is_array()) << request;
        return parsed;
    }

    // Returns 0 after recording a failure when the digits are not plain, so std::stol is not
    // called on text without a number in it.
    std::int32_t serverTime() {
        std::string body = catalogueBody("zeit");
        EXPECT_GE(body.size(), 4u);
        EXPECT_EQ(body.substr(0, 3), "\xEF\xBB\xBF") << "the time starts with a UTF-8 byte-order mark";
        // The size check above does not end the function, and substr throws when its start lies
        // past the end. With a one-byte body the start becomes 1, the digits are empty and the
        // next check fails in an orderly way.
        std::string digits = body.substr(std::min<std::size_t>(3, body.size()));
        EXPECT_TRUE(isPlainDecimal(digits)) << body;
        return isPlainDecimal(digits) ? static_cast<std::int32_t>(std::stol(digits)) : 0;
    }

    // Addresses in the lists are absolute, so the expected start contains the base URL of the very
    // server under test.
    std::string prefix() const { return server_->baseUrl() + "/bilder/"; }
};

TEST_F(CatalogueProtocol, CategoryListCarriesEveryFieldWithConsistentNames) {
    json categories = list("kategorie");
    ASSERT_GE(categories.size(), 6u);
    std::set<std::string> ids;
    for (const auto& c : categories) {
        // The type checks are ASSERTs because get<std::string>() further down throws on a value
        // that is not a string.
        ASSERT_TRUE(c["id"].is_string()) << c.dump();
        ASSERT_TRUE(c["category"].is_string()) << c.dump();
        EXPECT_EQ(c["title"], c["category"]) << "the picture is stored under the one and looked up under the other";
        ASSERT_TRUE(c["imgurl"].is_string());
        EXPECT_TRUE(c["imgurl"].get<std::string>().starts_with(prefix() + "kategorien/")) << c["imgurl"];
        EXPECT_TRUE(Catalogue::wholeNumber(c["zeit"]).has_value()) << c.dump();
        ids.insert(c["id"].get<std::string>());
    }
    // Category "1" is the one the default covering belongs to, as DefaultCoveringIsThere checks.
    for (const char* id : {"1", "19", "20"}) EXPECT_TRUE(ids.count(id)) << "category " << id;
    // The set swallows repeats, so the two sizes agree only without duplicates: six entries with
    // "19" twice would leave five ids.
    EXPECT_EQ(ids.size(), categories.size()) << "category ids are unique";
}

TEST_F(CatalogueProtocol, CoveringListKeepsTheFieldRulesTheAppReliesOn) {
    json categories = list("kategorie");
    json coverings = list("bodenbelag");
    ASSERT_GE(coverings.size(), 30u);
    std::set<std::string> categoryIds, categoryNames, names;
    for (const auto& c : categories) {
        categoryIds.insert(c["id"].get<std::string>());
        categoryNames.insert(c["category"].get<std::string>());
    }
    // These flags collect over the whole loop. An entry passes with either form of a field, but
    // the catalogue as a whole must contain both forms, or a reader of it would meet only one of
    // them. A "bodenbelag_textur" of "1" sets oneTexture and any other value sets fiveTexture.
    bool sizeAsNumber = false, sizeAsText = false, zeitAsNumber = false, zeitAsText = false;
    bool oneTexture = false, fiveTexture = false, missingTexture = false;
    for (const auto& b : coverings) {
        // Adds the complete entry to every failure reported in this round of the loop.
        SCOPED_TRACE(b.dump());
        ASSERT_TRUE(b["bodenbelag_id"].is_number_integer());
        ASSERT_TRUE(b["bodenbelag_name"].is_string());
        const std::string name = b["bodenbelag_name"].get<std::string>();
        EXPECT_EQ(b["bodenbelag_title"], b["bodenbelag_name"]);
        EXPECT_TRUE(names.insert(name).second) << "names are unique";
        // /admin/touch is given a name and no word about which list is meant, so a name found in
        // both lists would be ambiguous.
        EXPECT_FALSE(categoryNames.count(name)) << "a covering never shares a category's name";
        EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << "names become file names";
        EXPECT_TRUE(b["bodenbelag_description"].is_string());
        ASSERT_TRUE(b["bodenbelag_category"].is_string()) << "only a string matches the current category";
        EXPECT_TRUE(categoryIds.count(b["bodenbelag_category"].get<std::string>()));
        for (const char* field : {"bodenbelag_size_width", "bodenbelag_size_height"}) {
            // A number 194 and a string "194" both become "194" and pass; a string "0194" fails,
            // as it would lead to a different file name.
            EXPECT_TRUE(isPlainDecimal(sizeText(b[field]))) << field;
            (b[field].is_string() ? sizeAsText : sizeAsNumber) = true;
        }
        EXPECT_TRUE(Catalogue::wholeNumber(b["zeit"]).has_value());
        (b["zeit"].is_string() ? zeitAsText : zeitAsNumber) = true;
        for (const char* field : kAddressFields) {
            if (isAbsent(b, field)) {
                // A missing photo does not count as a missing texture, so it cannot satisfy the
                // flag by accident.
                missingTexture = missingTexture || std::string_view(field) != "bodenbelag_detail_img_url";
                continue;
            }
            EXPECT_TRUE(b[field].get<std::string>().starts_with(prefix())) << field;
        }
        // The photo and the first texture are the two addresses that no covering may lack; the
        // other textures are optional.
        EXPECT_FALSE(isAbsent(b, "bodenbelag_detail_img_url"));
        EXPECT_FALSE(isAbsent(b, "bodenbelag_textur_1"));
        (b["bodenbelag_textur"] == "1" ? oneTexture : fiveTexture) = true;
    }
    EXPECT_TRUE(sizeAsNumber && sizeAsText) << "sizes come as numbers and as digit strings";
    EXPECT_TRUE(zeitAsNumber && zeitAsText);
    EXPECT_TRUE(oneTexture && fiveTexture && missingTexture);
}

TEST_F(CatalogueProtocol, DefaultCoveringIsThere) {
    json coverings = list("bodenbelag");
    auto it = std::find_if(coverings.begin(), coverings.end(),
                           [](const json& b) { return b["bodenbelag_name"] == "Solvara Eiche Caucasus"; });
    ASSERT_NE(it, coverings.end());
    // The comparison is with a string, so a numeric 1 would fail here. The sizes below go through
    // sizeText and may come in either form.
    EXPECT_EQ((*it)["bodenbelag_category"], "1");
    EXPECT_EQ(sizeText((*it)["bodenbelag_size_width"]), "1286");
    EXPECT_EQ(sizeText((*it)["bodenbelag_size_height"]), "194");
    // Other tests build on this covering having the full set: they download its photo, its first
    // texture and its lower half texture, and compare the tones of all five textures.
    for (const char* field : kAddressFields) EXPECT_FALSE(isAbsent(*it, field)) << field;
}

TEST_F(CatalogueProtocol, ServerTimeIsNotOlderThanAnyEntry) {
    // The time is read before the lists, which is the stricter order: an entry newer than the time
    // already given out is caught. Nothing may touch an entry in between.
    std::int32_t now = serverTime();
    for (const auto& request : {"kategorie", "bodenbelag"})
        for (const auto& entry : list(request)) EXPECT_LE(*Catalogue::wholeNumber(entry["zeit"]), now) << entry.dump();
}

TEST_F(CatalogueProtocol, ProbeAnswersAndUnknownRequestIsRefused) {
    auto probe = client().Get("/webservice/intern/");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 200);
    // One letter too many, nothing at all, and the right word in the wrong case: a request word
    // has to match exactly.
    for (const std::string& value : {std::string("kategorien"), std::string(""), std::string("ZEIT")}) {
        auto res = postForm("/webservice/intern/", {{"request", value}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << value;
    }
}

TEST_F(CatalogueProtocol, TouchMakesAnEntryNewerThanThePreviousServerTime) {
    std::int32_t before = serverTime();
    // Fetches the list anew at each call, so the same lambda serves before and after the touch. It
    // returns a copy because the list dies with the call. An unknown name gives null, whose "zeit"
    // is neither number nor string, and the checks below then fail.
    auto find = [&](const char* request, const char* field, const char* name) {
        json l = list(request);
        auto it = std::find_if(l.begin(), l.end(), [&](const json& e) { return e[field] == name; });
        EXPECT_NE(it, l.end()) << name;
        return it == l.end() ? json() : *it;
    };
    // One entry sent with "zeit" as a number, one as a digit string.
    json asNumber = find("bodenbelag", "bodenbelag_name", "Solvara Eiche Caucasus");
    json asText = find("kategorie", "category", "Vinylboden");
    // Without one entry of each form to start from, the later checks that a touch keeps the form
    // would prove nothing.
    ASSERT_TRUE(asNumber["zeit"].is_number());
    ASSERT_TRUE(asText["zeit"].is_string());

    // The order matters: the covering is touched first, so the category must end up with the
    // larger "zeit".
    for (const char* name : {"Solvara Eiche Caucasus", "Vinylboden"}) {
        auto res = postForm("/admin/touch", {{"name", name}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << name;
    }
    json touchedNumber = find("bodenbelag", "bodenbelag_name", "Solvara Eiche Caucasus");
    json touchedText = find("kategorie", "category", "Vinylboden");
    EXPECT_TRUE(touchedNumber["zeit"].is_number()) << "the form of the field is kept";
    EXPECT_TRUE(touchedText["zeit"].is_string());
    std::int32_t zeitNumber = *Catalogue::wholeNumber(touchedNumber["zeit"]);
    std::int32_t zeitText = *Catalogue::wholeNumber(touchedText["zeit"]);
    // Strictly greater, however quickly the requests follow each other: if the time before was
    // 100, the covering must read at least 101 and the category at least 102.
    EXPECT_GT(zeitNumber, before);
    EXPECT_GT(zeitText, zeitNumber) << "each touch is newer than the one before";
    EXPECT_GE(serverTime(), zeitText) << "a load accepted now records a time that covers the touch";

    auto unknown = postForm("/admin/touch", {{"name", "Solvara Eiche caucasus"}});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404) << "names compare exactly";
    // Equality is stronger than the check before the refused touch: the reported time is exactly
    // that of the last accepted touch.
    EXPECT_EQ(serverTime(), zeitText) << "a refused touch leaves the time alone";
}

// One picture to fetch: the covering is looked up by its name, the field says which of its
// addresses to follow, and carpet selects the expected proportions of a texture.
struct PictureCase {
    const char* covering;
    const char* field;
    bool carpet;
};

// WithParamInterface adds the parameter to an existing fixture. TestWithParam would bring in a
// second testing::Test base beside the one from ServiceFixture.
class PictureDownload : public CatalogueProtocol, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureDownload, DecodesWithTheShapeThePlankModelExpects) {
    const PictureCase& c = GetParam();
    json coverings = list("bodenbelag");
    auto it = std::find_if(coverings.begin(), coverings.end(),
                           [&](const json& b) { return b["bodenbelag_name"] == c.covering; });
    ASSERT_NE(it, coverings.end());
    std::string url = (*it)[c.field].get<std::string>();
    std::string path = url.substr(server_->baseUrl().size());
    auto res = client().Get(path);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    // The span only views the body, so res has to stay alive until the picture is decoded.
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(res->body.data()), res->body.size());
    // The format is read from the bytes themselves, and both the Content-Type header and the file
    // ending must then agree with it.
    PictureFormat format = pictureFormat(bytes);
    EXPECT_EQ(res->get_header_value("Content-Type"), format == PictureFormat::Png ? "image/png" : "image/jpeg");
    EXPECT_EQ(url.ends_with(".png"), format == PictureFormat::Png);
    auto image = decodeImage(bytes);
    ASSERT_TRUE(image);
    // Height over width, with a cast so that the division keeps its fraction. A plank needs about
    // 7.14, so 1000 high by 140 wide passes, while the same picture lying down gives 0.14 and
    // fails. The carpet value is about 1.08. The field is tested before carpet, since a carpet's
    // photo follows the rule for photos.
    double aspect = static_cast<double>(image->height) / image->width;
    if (std::string_view(c.field) == "bodenbelag_detail_img_url")
        EXPECT_NEAR(aspect, 1.0, 0.25) << "catalogue photos are square-ish";
    else if (c.carpet)
        EXPECT_NEAR(aspect, 1.072 / 0.995, 0.05) << "one carpet cell";
    else
        EXPECT_NEAR(aspect, 1.37859 / 0.19303, 0.1) << "long side along the plank";
}

// Covers whole and half textures, photos and a carpet. The two names with umlauts check that such
// names still lead to addresses that can be fetched.
INSTANTIATE_TEST_SUITE_P(Pictures, PictureDownload,
                         ::testing::Values(PictureCase{"Solvara Eiche Caucasus", "bodenbelag_textur_1", false},
                                           PictureCase{"Solvara Eiche Caucasus", "bodenbelag_textur_4_bottom", false},
                                           PictureCase{"Solvara Eiche Nordland", "bodenbelag_textur_2", false},
                                           PictureCase{"Solvara Eiche Caucasus", "bodenbelag_detail_img_url", false},
                                           PictureCase{"Solvara Räuchereiche", "bodenbelag_detail_img_url", false},
                                           PictureCase{"Flauschwerk Schlinge Graphit", "bodenbelag_textur_1", true},
                                           PictureCase{"Terraforma Travertin Römisch", "bodenbelag_textur_1", false}));

TEST_F(CatalogueProtocol, UnknownPictureIs404) {
    // A name that does not exist, a path that climbs out of the picture folder and a bare folder
    // all get the same answer.
    for (const char* path : {"/bilder/nichts.jpg", "/bilder/../CMakeCache.txt", "/bilder/texturen/"}) {
        auto res = client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
}

TEST(DemoCatalogue, IsTheSameOnEveryRun) {
    // Two catalogues built separately share no drawn pictures, so equal bytes mean that the
    // drawing itself is repeatable.
    auto a = makeDemoCatalogue(), b = makeDemoCatalogue();
    EXPECT_EQ(a->coveringList("http://x"), b->coveringList("http://x"));
    EXPECT_EQ(a->categoryList("http://x"), b->categoryList("http://x"));
    const std::string path = "/bilder/texturen/solvara-eiche-caucasus_3.jpg";
    auto pa = a->picture(path), pb = b->picture(path);
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(pa->bytes, pb->bytes);
}

// Pictures drawn by many threads at once (the drawing ahead and requests
// for the same pictures beside it) are the bytes each recipe gives drawn
// alone, and every request gets them whole.
TEST(DemoCatalogue, PicturesDrawnByManyThreadsAtOnceAreThoseDrawnAlone) {
    // Each call gives a fresh catalogue with the same twelve recipes. Everything in a recipe
    // follows from i, with sizes from 40 by 30 up to 128 by 85, so a picture delivered under the
    // wrong path cannot match.
    auto make = [] {
        nlohmann::json categories = nlohmann::json::array();
        std::map<std::string, PictureSource> pictures;
        for (int i = 0; i < 12; ++i) {
            const std::string path = "/bilder/p" + std::to_string(i) + ".jpg";
            // Every other one is in no list: drawn after the listed ones.
            if (i % 2 == 0) categories.push_back({{"id", std::to_string(i)}, {"title", "T" + std::to_string(i)},
                                                  {"category", "T" + std::to_string(i)}, {"imgurl", path}, {"zeit", 1}});
            PictureRecipe recipe;
            recipe.look.seed = static_cast<std::uint32_t>(i + 1);
            recipe.variant = i;
            recipe.width = 40 + 8 * i;
            recipe.height = 30 + 5 * i;
            pictures[path] = PictureSource{recipe, {}};
        }
        return std::make_unique<Catalogue>(categories, nlohmann::json::array(), pictures, 1);
    };
    auto alone = make(), together = make();
    const std::vector<std::string> paths = alone->picturePaths();
    ASSERT_EQ(paths.size(), 12u);
    const std::atomic<bool> never{false};
    // One map per reading thread, all created before the threads start. Each thread writes only to
    // its own element and the vector never grows, so no lock is needed.
    std::vector<std::map<std::string, std::vector<std::uint8_t>>> seen(4);
    std::vector<std::thread> threads;
    threads.emplace_back([&] { together->drawAll(3, never); });
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < paths.size(); ++i) {
                // Gives each thread its own order. Thread 0 walks all twelve paths; thread 1 takes
                // steps of two from 1 and meets only the odd ones, twice; thread 3 meets just 3, 7
                // and 11. That is why the comparison below first asks whether a thread has a copy
                // of the path.
                const std::string& path = paths[(i * (t + 1) + t) % paths.size()];
                if (auto picture = together->picture(path)) seen[t][path] = picture->bytes;
            }
        });
    // Joining comes before any look at the maps: it makes the threads' writes visible here, and
    // destroying a thread that is still joinable would end the program.
    for (std::thread& t : threads) t.join();
    for (const std::string& path : paths) {
        // The reference pictures are drawn only now, one after another on this thread.
        auto expected = alone->picture(path);
        ASSERT_TRUE(expected && !expected->bytes.empty()) << path;
        auto drawn = together->picture(path);
        ASSERT_TRUE(drawn) << path;
        EXPECT_EQ(drawn->bytes, expected->bytes) << path;
        for (const auto& copies : seen)
            if (copies.count(path)) {
                EXPECT_EQ(copies.at(path), expected->bytes) << path;
            }
    }
}

TEST(DemoCatalogue, PlankTexturesOfOneCoveringDifferInTone) {
    auto catalogue = makeDemoCatalogue();
    // Mean of red plus green per pixel, from 0 to 510, stepping over four bytes at a time. A
    // picture that is missing or cannot be decoded is recorded as a failure and counts as 0,
    // because ASSERT cannot be used in a lambda that returns a value.
    auto mean = [&](const std::string& path) {
        auto pic = catalogue->picture(path);
        EXPECT_TRUE(pic) << path;
        auto image = pic ? decodeImage(pic->bytes) : std::nullopt;
        EXPECT_TRUE(image) << path;
        double sum = 0;
        if (image)
            for (std::size_t i = 0; i < image->rgba.size(); i += 4) sum += image->rgba[i] + image->rgba[i + 1];
        return image ? sum / (image->rgba.size() / 4) : 0.0;
    };
    // Dividing by four and rounding folds tiny differences together: means of 320 and 321 both
    // become 80, while 328 becomes 82 and counts as another tone.
    std::set<long> tones;
    for (const char* suffix : {"1", "2", "3", "4_top", "4_bottom"})
        tones.insert(std::lround(mean(std::string("/bilder/texturen/solvara-eiche-caucasus_") + suffix + ".jpg") / 4));
    EXPECT_GE(tones.size(), 3u) << "planks of several tones, not one picture five times";
}

TEST(PictureSlug, SpellsOutUmlautsAndKeepsAddressesPlain) {
    struct Case {
        const char* name;
        const char* slug;
    };
    // The cases cover ä, ö, ü and ß written as two letters, capitals lowered, a space turned into
    // a hyphen, and characters with a meaning in addresses turned into underscores.
    for (const Case& c : {Case{"Solvara Räuchereiche", "solvara-raeuchereiche"},
                          Case{"Hallstein Ahorn Kreideweiß", "hallstein-ahorn-kreideweiss"},
                          Case{"Öko Übergang", "oeko-uebergang"}, Case{"A/B?C", "a_b_c"}})
        EXPECT_EQ(pictureSlug(c.name), c.slug) << c.name;
}

}  // namespace
}  // namespace korva::service::testing
