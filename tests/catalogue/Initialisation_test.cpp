#include "catalogue/Initialisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppSession.h"
#include "CatalogueFixture.h"
#include "support/ServiceProcess.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/storage/ImageCodec.h"

using namespace korva;
using namespace korva::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

fs::path outputDir(const std::string& name) { return fs::path(KORVA_BINARY_DIR) / "test-output" / "catalogue" / name; }

Bytes readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below the picture folder, relative to it; temporary files too.
std::map<std::string, Bytes> storedFiles(const fs::path& data) {
    std::map<std::string, Bytes> out;
    fs::path root = data / "KORVA_Pictures";
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = readBytes(e.path());
    return out;
}

// What the loader must have made of a download: the picture decoded and
// encoded again as JPEG quality 75.
// Stored file (below the picture folder) -> the fixture picture it must
// come from. The top texture goes to "_4o", the bottom one to "_4u".
const std::map<std::string, std::string> kExpectedFiles = {
    {"Laminat.jpg", "laminat.jpg"},
    {"Parkett.jpg", "parkett.png"},
    {"Eins Alles.jpg", "eins-alles.jpg"},
    {"Material/1286x194_1_Eins Alles_1.jpg", "eins-alles_1.jpg"},
    {"Fuenf Alles.jpg", "fuenf-alles.jpg"},
    {"Material/1286x194_1_Fuenf Alles_1.jpg", "fuenf-alles_1.jpg"},
    {"Material/1286x194_1_Fuenf Alles_2.jpg", "fuenf-alles_2.jpg"},
    {"Material/1286x194_1_Fuenf Alles_3.jpg", "fuenf-alles_3.jpg"},
    {"Material/1286x194_1_Fuenf Alles_4o.jpg", "fuenf-alles_4_top.jpg"},
    {"Material/1286x194_1_Fuenf Alles_4u.jpg", "fuenf-alles_4_bottom.jpg"},
    {"Ohne Drei.jpg", "ohne-drei.jpg"},
    {"Material/1286x194_2_Ohne Drei_1.jpg", "ohne-drei_1.jpg"},
    {"Material/1286x194_2_Ohne Drei_2.jpg", "ohne-drei_2.jpg"},
    {"Material/1286x194_2_Ohne Drei_4o.jpg", "ohne-drei_4_top.jpg"},
    {"Material/1286x194_2_Ohne Drei_4u.jpg", "ohne-drei_4_bottom.jpg"},
    {"Zahl Eins.jpg", "zahl-eins.jpg"},
    {"Material/1286x194_2_Zahl Eins_1.jpg", "zahl-eins_1.jpg"},
    {"Material/1286x194_2_Zahl Eins_2.jpg", "zahl-eins_2.jpg"},
    {"Png Belag.jpg", "png-belag.png"},
    {"Material/1286x194_2_Png Belag_1.jpg", "png-belag_1.jpg"},
    {"Ohne Unten.jpg", "ohne-unten.jpg"},
    {"Material/1286x194_1_Ohne Unten_1.jpg", "ohne-unten_1.jpg"},
    {"Material/1286x194_1_Ohne Unten_4o.jpg", "ohne-unten_4_top.jpg"},
    {"Letzter.jpg", "letzter.jpg"},
    {"Material/1286x194_1_Letzter_1.jpg", "letzter_1.jpg"},
};

void expectStoredFrom(const fs::path& data, const CatalogueFixture& catalogue,
                      const std::map<std::string, std::string>& expected) {
    auto files = storedFiles(data);
    std::set<std::string> names;
    for (const auto& [name, bytes] : files) names.insert(name);
    std::set<std::string> wanted;
    for (const auto& [name, source] : expected) wanted.insert(name);
    EXPECT_EQ(names, wanted) << "exactly the expected files, nothing torn or left over";
    for (const auto& [name, source] : expected) {
        auto it = files.find(name);
        if (it == files.end()) continue;
        // Not byte for byte the colours encoded again: a 4:2:0 JPEG is
        // stored from its planes, the same picture at the same quality.
        EXPECT_EQ(differenceFromJpeg75(it->second, catalogue.pictureBytes(source)), "")
            << name << " is not " << source << " as JPEG quality 75";
    }
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        catalogue = std::make_unique<CatalogueFixture>(CatalogueFixture::small(outputDir(test + "-catalogue")));
        data = outputDir(test);
        fs::remove_all(data);
        service = std::make_unique<ServiceProcess>(std::vector<std::string>{"--catalogue", catalogue->dir().string()});
        ASSERT_TRUE(service->running()) << service->startError();
    }

    std::unique_ptr<CatalogueFixture> catalogue;
    fs::path data;
    std::unique_ptr<ServiceProcess> service;
};

TEST_F(Loader, FirstLoadStoresEveryPictureUnderItsNameAsJpeg75) {
    AppSession app(data, service->baseUrl());
    app.loadThrough();

    expectStoredFrom(data, *catalogue, kExpectedFiles);
    // The texture sizes tell the fields apart; check one pair by decoding.
    auto top = decodeImage(readBytes(data / "KORVA_Pictures/Material/1286x194_1_Fuenf Alles_4o.jpg"));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->width, 40);
    EXPECT_EQ(top->height, 24);

    Preferences& p = app.prefs();
    EXPECT_EQ(p.getInt("ErsteInstallation"), 1);
    EXPECT_EQ(p.getInt("neueAktualisierung"), 190);
    EXPECT_EQ(p.getInt("LetzteAktualisierung"), 190);
    EXPECT_TRUE(Log::contains("LetzteAktualisierung: 190"));
    for (const char* key : {"JSData_0", "JSData_1", "JSDataBB_0", "JSDataBB_1", "JSDataBB_2", "JSDataBB_3", "JSDataBB_5",
                            "JSDataBB_6", "JSDataBB_7"})
        EXPECT_EQ(p.getInt(key), 1) << key;
    EXPECT_FALSE(p.hasKey("JSDataBB_4")) << "the covering with a slash in its title names no file";
    EXPECT_FALSE(p.hasKey("JSDataKA_0"));

    auto categories = service->post("/webservice/intern/", {{"request", "kategorie"}});
    auto coverings = service->post("/webservice/intern/", {{"request", "bodenbelag"}});
    ASSERT_TRUE(categories && coverings);
    EXPECT_EQ(p.getString("JSDatensatz1"), categories->second);
    EXPECT_EQ(p.getString("JSDatensatz2"), coverings->second);
}

// 2 categories and 8 coverings: the step is 10, one step an entry as it is
// done, in entry order; the bar never goes back or beyond full, and it is
// full only when the last covering is done.
TEST_F(Loader, ProgressAndBarOfTwoCategoriesAndEightCoverings) {
    AppSession app(data, service->baseUrl());
    app.start("02_LoadData");
    Initialisation* loader = app.loader();
    ASSERT_NE(loader, nullptr);
    SceneObject* bar = app.engine().scene().find("ScalePoint");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->transform().localScale().x, 0.0f);
    std::vector<LoadStep> steps;
    std::vector<float> barAtStep;
    loader->onStep = [&](const LoadStep& s) {
        steps.push_back(s);
        barAtStep.push_back(bar->transform().localScale().x);
    };

    float last = 0;
    bool backwards = false, beyond = false;
    ASSERT_TRUE(app.runUntil([&] {
        float x = bar->transform().localScale().x;
        backwards |= x < last;
        beyond |= x > 1.0f;
        last = x;
        return app.engine().pendingScene().has_value();
    }));
    EXPECT_EQ(*app.engine().pendingScene(), "03_Home");
    EXPECT_FALSE(backwards);
    EXPECT_FALSE(beyond);
    EXPECT_FLOAT_EQ(bar->transform().localScale().x, 1.0f) << "a finished load shows a full bar";

    EXPECT_FLOAT_EQ(loader->progressSchritt, 10.0f);
    ASSERT_EQ(steps.size(), 10u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        bool category = i < 2;
        EXPECT_EQ(steps[i].pass, category ? LoadStep::Pass::Kategorie : LoadStep::Pass::Bodenbelag) << i;
        EXPECT_EQ(steps[i].index, category ? i : i - 2) << "entries are done in list order";
        EXPECT_NEAR(steps[i].progress, 10.0f * static_cast<float>(i + 1), 1e-3) << i;
        EXPECT_LT(barAtStep[i], 1.0f) << "full before entry " << i << " was done";
    }
    auto* frame = loader->object().getComponent<MeshRenderer>();
    ASSERT_TRUE(frame && frame->material->mainTexture);
    EXPECT_EQ(frame->material->mainTexture->width(), 70)
        << "the loader's own renderer shows the last category picture fetched";
    EXPECT_EQ(loader->failedEntries(), 0);
    EXPECT_GT(loader->mostInFlight(), 1u) << "the pictures come in parallel";
    EXPECT_LE(loader->mostInFlight(), Initialisation::kDownloadsInFlight);
    ASSERT_TRUE(app.runUntilScene("03_Home"));
}

// Records are committed for several pictures at once; still, whenever an
// entry counts on the bar, every picture under its real name is recorded
// with its stand, so a kill at that moment fetches none of them again, and
// the pictures of the entries counted so far are all there. The second
// category picture comes slowly, so the first entries are recorded while
// the load still waits for it, not only at the end.
TEST_F(Loader, AnEntryCountsOnlyOnceItsPicturesAreRecorded) {
    ASSERT_TRUE(service->addFault("slow", "/bilder/parkett.png"));
    AppSession app(data, service->baseUrl());
    app.start("02_LoadData");
    Initialisation* loader = app.loader();
    ASSERT_NE(loader, nullptr);
    std::vector<std::string> unrecorded;
    std::size_t steps = 0, filesAtLastStep = 0;
    loader->onStep = [&](const LoadStep&) {
        ++steps;
        filesAtLastStep = 0;
        for (const auto& [name, bytes] : storedFiles(data)) {
            if (name.find("/.") != std::string::npos || name[0] == '.') continue;  // still temporary
            ++filesAtLastStep;
            if (app.prefs().getInt("Bildstand_" + name) <= 0) unrecorded.push_back(name + " at step " + std::to_string(steps));
        }
    };
    ASSERT_TRUE(app.runUntil([&] { return app.engine().pendingScene().has_value(); }));
    EXPECT_EQ(steps, 10u);
    EXPECT_TRUE(unrecorded.empty()) << unrecorded.front();
    EXPECT_EQ(filesAtLastStep, kExpectedFiles.size()) << "the last step comes with every picture in place";
}

TEST(LoaderEmpty, BothListsEmptyFinishAtOnceWithAFullBar) {
    Log::setSink(nullptr);
    auto catalogue = CatalogueFixture::empty(outputDir("empty-catalogue"));
    ServiceProcess service({"--catalogue", catalogue.dir().string()});
    ASSERT_TRUE(service.running()) << service.startError();
    fs::path data = outputDir("empty");
    fs::remove_all(data);
    AppSession app(data, service.baseUrl());
    app.prefs().setInt("neueAktualisierung", 77);
    app.start("02_LoadData");
    Initialisation* loader = app.loader();
    ASSERT_TRUE(app.runUntil([&] { return app.engine().pendingScene().has_value(); }));
    EXPECT_TRUE(std::isfinite(loader->progressSchritt));
    EXPECT_FLOAT_EQ(loader->progress, 100.0f);
    EXPECT_FLOAT_EQ(app.engine().scene().find("ScalePoint")->transform().localScale().x, 1.0f);
    EXPECT_EQ(app.prefs().getInt("LetzteAktualisierung"), 77);
    EXPECT_TRUE(storedFiles(data).empty());
}

// A changed entry is fetched again; its files are replaced with the new
// pictures, the element-4 pair the same way round as on the first fetch.
TEST_F(Loader, ChangedEntriesAreFetchedAgainAndOthersLeftAlone) {
    {
        AppSession first(data, service->baseUrl());
        first.loadThrough();
    }
    auto before = storedFiles(data);
    // New pictures on the service for one category and one covering.
    catalogue->addPicture("laminat.jpg", 82, 61, false, 30);
    catalogue->addPicture("fuenf-alles.jpg", 99, 66, false, 30);
    catalogue->addPicture("fuenf-alles_4_top.jpg", 42, 26, false, 30);
    catalogue->addPicture("fuenf-alles_4_bottom.jpg", 26, 42, false, 30);
    ASSERT_TRUE(service->touch("Laminat"));
    ASSERT_TRUE(service->touch("Fuenf Alles"));
    // A texture that went missing is fetched again alone, though its
    // covering did not change; a changed category without its picture
    // counts as a first fetch.
    fs::remove(data / "KORVA_Pictures/Material/1286x194_1_Letzter_1.jpg");
    fs::remove(data / "KORVA_Pictures/Parkett.jpg");
    ASSERT_TRUE(service->touch("Parkett"));

    AppSession app(data, service->baseUrl());
    app.prefs().deleteKey("JSData_1");
    app.start();
    ASSERT_FALSE(app.runToHomeOrQuestion()) << "the change must be offered";
    ASSERT_TRUE(app.press("Checkbox_Ja"));
    ASSERT_TRUE(app.runUntilScene("03_Home"));

    expectStoredFrom(data, *catalogue, kExpectedFiles);
    auto after = storedFiles(data);
    for (const auto& [name, bytes] : before) {
        bool changed = name == "Laminat.jpg" || name.find("Fuenf Alles") != std::string::npos ||
                       name == "Parkett.jpg" || name == "Material/1286x194_1_Letzter_1.jpg";
        if (!changed) {
            EXPECT_TRUE(after[name] == bytes) << name << " was rewritten though nothing changed";
        }
    }
    EXPECT_FALSE(after["Material/1286x194_1_Fuenf Alles_4o.jpg"] == before["Material/1286x194_1_Fuenf Alles_4o.jpg"]);

    EXPECT_EQ(after["Letzter.jpg"], before["Letzter.jpg"]) << "only the missing texture of Letzter is fetched";
    Preferences& p = app.prefs();
    EXPECT_EQ(p.getInt("JSDataKA_0"), 1) << "Laminat was fetched again";
    EXPECT_EQ(p.getInt("JSData_1"), 1) << "Parkett had no picture: a first fetch";
    EXPECT_FALSE(p.hasKey("JSDataKA_1"));
    EXPECT_EQ(p.getInt("LetzteAktualisierung"), 193);
}

// A list that comes broken while loading is named with its reason, and it
// does not replace the stored list the browsers fall back on.
TEST_F(Loader, ABrokenListIsSaidAndKeepsTheStoredOne) {
    {
        AppSession first(data, service->baseUrl());
        first.loadThrough();
    }
    ASSERT_TRUE(service->addFault("garbage", "/webservice/intern/#bodenbelag"));
    Log::clear();
    AppSession app(data, service->baseUrl());
    const std::string stored = app.prefs().getString("JSDatensatz2");
    app.start("02_LoadData");
    ASSERT_TRUE(app.runUntilScene("03_Home"));
    EXPECT_TRUE(Log::contains("Liste bodenbelag nicht geladen: ungültiges JSON"));
    EXPECT_EQ(app.prefs().getString("JSDatensatz2"), stored);
    EXPECT_EQ(app.prefs().getInt("LetzteAktualisierung"), 190);
}

// A covering named like a category, and two coverings of one title, would
// store into the same files: one warning names both, the first keeps the
// file, and the next start does not offer the others' pictures for ever.
TEST(LoaderClashes, TwoEntriesForOneFileGetOneWarningAndTheFirstKeepsIt) {
    Log::setSink(nullptr);
    Log::clear();
    CatalogueFixture catalogue(outputDir("clash-catalogue"));
    catalogue.addPicture("kategorie.jpg", 30, 20);
    catalogue.addPicture("belag.jpg", 40, 20);
    catalogue.addPicture("zweiter.jpg", 50, 20);
    catalogue.addPicture("textur.jpg", 20, 10);
    auto covering = [](const char* title, const char* picture, int zeit) {
        return nlohmann::json{{"bodenbelag_name", title},    {"bodenbelag_title", title},
                              {"bodenbelag_category", "1"}, {"bodenbelag_size_width", 100},
                              {"bodenbelag_size_height", 20}, {"bodenbelag_detail_img_url", picture},
                              {"bodenbelag_textur", "1"},   {"bodenbelag_textur_1", "/bilder/textur.jpg"},
                              {"zeit", zeit}};
    };
    catalogue.categories = nlohmann::json::array(
        {{{"title", "Eiche"}, {"category", "Eiche"}, {"imgurl", "/bilder/kategorie.jpg"}, {"zeit", 10}}});
    catalogue.coverings = nlohmann::json::array({covering("Eiche", "/bilder/belag.jpg", 20),
                                                 covering("Doppelt", "/bilder/belag.jpg", 30),
                                                 covering("Doppelt", "/bilder/zweiter.jpg", 40)});
    catalogue.write();
    ServiceProcess service({"--catalogue", catalogue.dir().string()});
    ASSERT_TRUE(service.running()) << service.startError();
    fs::path data = outputDir("clash");
    fs::remove_all(data);
    {
        AppSession app(data, service.baseUrl());
        app.loadThrough();
        EXPECT_EQ(app.prefs().getInt("LetzteAktualisierung"), 40);
    }
    std::size_t warnings = 0;
    for (const LogLine& line : Log::all())
        if (line.text.find("Zwei Einträge landen in derselben Bilddatei") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 2u) << "one for each pair, though each pair shares more than one file";
    EXPECT_TRUE(Log::contains("Bilddatei " + (data / "KORVA_Pictures/Eiche.jpg").string() +
                              ": Kategorie \"Eiche\" und Bodenbelag \"Eiche\""));
    EXPECT_TRUE(Log::contains(": Bodenbelag \"Doppelt\" und Bodenbelag \"Doppelt\""));
    auto stored = [&](const char* name) { return decodeImage(readBytes(data / "KORVA_Pictures" / name)); };
    ASSERT_TRUE(stored("Eiche.jpg"));
    EXPECT_EQ(stored("Eiche.jpg")->width, 30) << "the category came first";
    ASSERT_TRUE(stored("Doppelt.jpg"));
    EXPECT_EQ(stored("Doppelt.jpg")->width, 40) << "the first of the two coverings";

    AppSession next(data, service.baseUrl());
    next.start();
    EXPECT_TRUE(next.runToHomeOrQuestion()) << "nothing is left to offer";
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putChunk(Bytes& png, const char* type, const Bytes& payload) {
    auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    be32(static_cast<std::uint32_t>(payload.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), payload.begin(), payload.end());
    png.insert(png.end(), typed.begin(), typed.end());
    be32(crc32(typed.data(), typed.size()));
}

// A PNG whose header claims a picture wider than the app takes; the data
// after it does not matter, the header alone must be refused.
Bytes oversizedPng(std::uint32_t width, std::uint32_t height) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    putChunk(png, "IHDR", ihdr);
    putChunk(png, "IDAT", Bytes(64, 0));
    putChunk(png, "IEND", {});
    return png;
}

// Addresses the app must not follow and pictures it must not take: nothing
// is stored for them, the load still ends at home, and because these
// entries failed the last load's time stays, so they are offered again.
TEST(LoaderRefuses, UnsafeAddressesAndOversizedPicturesStoreNothing) {
    Log::setSink(nullptr);
    Log::clear();
    CatalogueFixture catalogue(outputDir("refuse-catalogue"));
    {
        Bytes big = oversizedPng(8193, 2);
        ASSERT_EQ(pictureSize(big), (std::optional<std::pair<int, int>>{{8193, 2}}));
        std::ofstream(catalogue.dir() / "bilder" / "riesig.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
    }
    catalogue.addPicture("gut.jpg", 20, 20);
    catalogue.categories = nlohmann::json::array({
        {{"title", "Datei"}, {"category", "Datei"}, {"imgurl", "file:///etc/hostname"}, {"zeit", 5}},
        {{"title", "Riesig"}, {"category", "Riesig"}, {"imgurl", "/bilder/riesig.png"}, {"zeit", 5}},
        {{"title", "Fehlt"}, {"category", "Fehlt"}, {"imgurl", "/bilder/gibt-es-nicht.jpg"}, {"zeit", 5}},
        {{"title", "Gut"}, {"category", "Gut"}, {"imgurl", "/bilder/gut.jpg"}, {"zeit", 5}},
        {{"title", ".."}, {"category", ".."}, {"imgurl", "/bilder/gut.jpg"}, {"zeit", 5}},
    });
    catalogue.write();
    ServiceProcess service({"--catalogue", catalogue.dir().string()});
    ASSERT_TRUE(service.running()) << service.startError();
    fs::path data = outputDir("refuse");
    fs::remove_all(data);

    AppSession app(data, service.baseUrl());
    app.prefs().setInt("neueAktualisierung", 5);
    app.start("02_LoadData");
    ASSERT_TRUE(app.runUntilScene("03_Home"));

    auto files = storedFiles(data);
    std::set<std::string> names;
    for (const auto& [name, bytes] : files) names.insert(name);
    // ".." + ".jpg" is the plain name "...jpg" inside the folder.
    EXPECT_EQ(names, (std::set<std::string>{"Gut.jpg", "...jpg"}));
    EXPECT_EQ(app.prefs().getInt("LetzteAktualisierung"), 0);
    EXPECT_TRUE(Log::contains("Bildadresse abgelehnt (nur http und https): file:///etc/hostname"));
    EXPECT_TRUE(Log::contains("Bild nicht lesbar (larger than 8192 x 8192)"));
    EXPECT_TRUE(Log::contains("Katalog unvollständig geladen: 3 Einträge fehlgeschlagen"));
}

}  // namespace
