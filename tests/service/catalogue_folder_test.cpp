/*
 * Checks the way of a catalogue through a folder: written out, loaded again and served, it must
 * give the same entries and picture bytes, and a folder with missing or malformed lists must be
 * refused with a reason. A tiny catalogue with known values is the yardstick. The fixture leaves
 * out the usual demo server, so the first test starts one on the loaded catalogue, while the
 * second needs none.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ServiceFixture.h"
#include "tools/service/Catalogue.h"

namespace korva::service::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The values are mixed on purpose of the checks below: the width is a string and the height a
// number, and the time stamps come in both forms too. The second texture points to another host
// and has no picture here.
std::unique_ptr<Catalogue> tinyCatalogue() {
    PictureRecipe photo{Look{}, PictureKind::Photo, 0, 24, 20, Encoding::Png};
    PictureRecipe plank{Look{}, PictureKind::PlankTexture, 0, 8, 56, Encoding::Jpeg};
    json categories = json::array({json{{"id", "1"},
                                        {"category", "Laminat"},
                                        {"title", "Laminat"},
                                        {"imgurl", "/bilder/k/laminat.png"},
                                        {"zeit", "1700000000"}}});
    json coverings = json::array({json{{"bodenbelag_id", 1},
                                       {"bodenbelag_name", "Eiche Natur"},
                                       {"bodenbelag_title", "Eiche Natur"},
                                       {"bodenbelag_description", "Grüne Bäume"},
                                       {"bodenbelag_category", "1"},
                                       {"bodenbelag_size_width", "120"},
                                       {"bodenbelag_size_height", 20},
                                       {"bodenbelag_detail_img_url", "/bilder/b/eiche.png"},
                                       {"bodenbelag_textur", "1"},
                                       {"bodenbelag_textur_1", "/bilder/t/eiche_1.jpg"},
                                       {"bodenbelag_textur_2", "http://elsewhere.example/x.jpg"},
                                       {"zeit", 1700000500}}});
    // The keys equal the addresses in the lists, without a host. An address missing here would
    // have no picture to serve.
    std::map<std::string, PictureSource> pictures{
        {"/bilder/k/laminat.png", {photo, {}}},
        {"/bilder/b/eiche.png", {photo, {}}},
        {"/bilder/t/eiche_1.jpg", {plank, {}}},
    };
    // The time given, 1700000600, is later than any entry. After loading it must be 1700000500,
    // which shows that it is worked out from the entries and not carried over.
    return std::make_unique<Catalogue>(std::move(categories), std::move(coverings), std::move(pictures), 1700000600);
}

class CatalogueFolder : public ServiceFixture {
protected:
    // Does not call the base SetUp, so no server runs until a test starts one. The folder is named
    // after the test and only removed here, not created.
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("korva-service-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
    }
    void TearDown() override {
        // Stops the server before its folder is deleted. This also works for a test that never
        // started one.
        ServiceFixture::TearDown();
        fs::remove_all(dir_);
    }
    void writeText(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the text is complete on disk
        // before a loader reads it.
        std::ofstream(file) << text;
    }
    fs::path dir_;
};

TEST_F(CatalogueFolder, WrittenCatalogueIsServedAsItWasMade) {
    // Kept until the end, because its own pictures are compared with the served ones after the
    // loaded catalogue has moved into the server.
    auto original = tinyCatalogue();
    std::string error;
    ASSERT_TRUE(original->writeTo(dir_, error)) << error;
    auto loaded = Catalogue::fromFolder(dir_, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->serverTime(), 1700000500) << "the newest entry sets the time";
    startServer({}, std::move(loaded));

    json coverings = json::parse(catalogueBody("bodenbelag"));
    ASSERT_EQ(coverings.size(), 1u);
    const json& b = coverings[0];
    EXPECT_EQ(b["bodenbelag_size_width"], "120") << "digit strings stay strings";
    EXPECT_EQ(b["bodenbelag_size_height"], 20);
    EXPECT_EQ(b["bodenbelag_description"], "Grüne Bäume");
    // A path without a host gets the server's own address in front, port included, so the expected
    // value can be built only once the server runs.
    EXPECT_EQ(b["bodenbelag_textur_1"], server_->baseUrl() + "/bilder/t/eiche_1.jpg");
    EXPECT_EQ(b["bodenbelag_textur_2"], "http://elsewhere.example/x.jpg") << "absolute addresses are left alone";

    for (const char* path : {"/bilder/t/eiche_1.jpg", "/bilder/b/eiche.png"}) {
        auto res = client().Get(path);
        ASSERT_TRUE(res) << path;
        ASSERT_EQ(res->status, 200) << path;
        auto drawn = original->picture(path);
        ASSERT_TRUE(drawn);
        // Compared byte for byte, so the original has to draw the same bytes each time and neither
        // folder nor server may encode them again.
        EXPECT_EQ(res->body, std::string(drawn->bytes.begin(), drawn->bytes.end())) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), drawn->contentType);
    }
}

TEST_F(CatalogueFolder, BrokenFolderIsRefusedWithAReason) {
    struct Case {
        const char* what;
        const char* categories;  // nullptr: file missing
        const char* coverings;
    };
    // Where both lists are present, only one is bad, so the refusal can't come from the other.
    // "[1, 2]" is valid JSON and a list, and fails only because its entries are numbers.
    for (const Case& c : {Case{"no lists", nullptr, nullptr}, Case{"no covering list", "[]", nullptr},
                          Case{"not JSON", "[]", "{nicht json"}, Case{"an object, not a list", "{}", "[]"},
                          Case{"entry not an object", "[]", "[1, 2]"}}) {
        // Wiped for each case, or a list written by an earlier case would fill the gap that a
        // later one tests.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (c.categories) writeText(dir_ / "kategorie.json", c.categories);
        if (c.coverings) writeText(dir_ / "bodenbelag.json", c.coverings);
        // New for each case, so a reason left by the one before can't pass for this one's.
        std::string error;
        EXPECT_FALSE(Catalogue::fromFolder(dir_, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
}  // namespace korva::service::testing
