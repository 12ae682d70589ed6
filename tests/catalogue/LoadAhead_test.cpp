// The first load begun at process start: what the loader takes over must
// end exactly like a load without it, a check that goes offline must leave
// nothing of it, and lists that changed meanwhile take nothing stale.
#include "catalogue/LoadAhead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AppSession.h"
#include "CatalogueFixture.h"
#include "PictureService.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/Initialisation.h"
#include "catalogue/LoadPlan.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/json/Json.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"

using namespace korva;
using namespace korva::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pictures and textures of the small catalogue that have a file name.
constexpr std::size_t kPictureFiles = 25;

fs::path outputDir(const std::string& name) { return fs::path(KORVA_BINARY_DIR) / "test-output" / "catalogue" / name; }

// Every file below the picture folder, relative to it; temporary files too.
std::map<std::string, Bytes> folderFiles(const fs::path& data) {
    std::map<std::string, Bytes> out;
    fs::path root = data / "KORVA_Pictures";
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), root).generic_string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return out;
}

std::map<std::string, std::string> prefsOf(Preferences& prefs) {
    std::map<std::string, std::string> out;
    for (const PrefEntry& e : prefs.entries())
        out[e.key] = std::holds_alternative<int>(e.value) ? std::to_string(std::get<int>(e.value))
                                                          : std::get<std::string>(e.value);
    return out;
}

std::size_t logCount(const std::string& part) {
    std::size_t n = 0;
    for (const LogLine& line : Log::all()) n += line.text.find(part) != std::string::npos ? 1 : 0;
    return n;
}

class Ahead : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        catalogue_ = std::make_unique<CatalogueFixture>(CatalogueFixture::small(outputDir(name_ + "-catalogue")));
        service = std::make_unique<PictureService>(catalogue_->dir());
    }
    fs::path freshData(const std::string& which) {
        fs::path dir = outputDir("ahead-" + name_ + "-" + which);
        fs::remove_all(dir);
        return dir;
    }

    std::string name_;
    std::unique_ptr<CatalogueFixture> catalogue_;
    std::unique_ptr<PictureService> service;
};

std::size_t temporaries(const fs::path& data) {
    std::size_t n = 0;
    for (const auto& [name, bytes] : folderFiles(data)) n += DataFolder::isTemporaryName(fs::path(name).filename().string());
    return n;
}

// A first load with one picture the service refuses, once with the work
// begun ahead (whole, or cut by held answers so that downloads of it are
// still running when the loader takes over) and once without: the same
// files, byte for byte, the same preferences, the same failure line, and
// no picture asked for twice.
TEST_F(Ahead, AdoptedLoadEndsLikeALoadWithout) {
    // The second picture asked for, so in the cut case it is done before the hold.
    const std::string refused = "status500:/bilder/parkett.png";
    service->fault(refused);
    const fs::path plain = freshData("plain");
    std::map<std::string, std::string> plainPrefs;
    {
        AppSession app(plain, service->baseUrl());
        EXPECT_EQ(LoadAhead::current(), nullptr);
        app.loadThrough();
        plainPrefs = prefsOf(app.prefs());
    }
    const std::map<std::string, Bytes> plainFiles = folderFiles(plain);
    ASSERT_EQ(plainFiles.size(), kPictureFiles - 1);
    const std::string failure = "Download fehlgeschlagen (Status 500): " + service->baseUrl() + "/bilder/parkett.png";
    ASSERT_EQ(logCount(failure), 1u);

    for (std::size_t servedBeforeHold : {0, 10}) {  // 0: nothing held, the work ahead runs to its end
        SCOPED_TRACE(servedBeforeHold ? "cut by held answers" : "whole");
        service->server().clearFaults();
        service->fault(refused);
        if (servedBeforeHold) service->fault("hold@" + std::to_string(servedBeforeHold) + ":/bilder/");
        const auto askedBefore = service->asked();
        auto askedSince = [&] {
            std::size_t n = 0;
            for (const auto& [path, count] : service->asked())
                n += count - (askedBefore.count(path) ? askedBefore.at(path) : 0);
            return n;
        };
        Log::clear();
        const fs::path data = freshData(servedBeforeHold ? "cut" : "whole");
        {
            AppSession app(data, service->baseUrl());
            LoadAhead* ahead = app.startLoadAhead();
            ASSERT_NE(ahead, nullptr);
            EXPECT_EQ(LoadAhead::current(), ahead);
            std::size_t begun = kPictureFiles, ready = kPictureFiles;
            if (servedBeforeHold) {
                // Six downloads of it are still running when the loader takes over.
                ASSERT_TRUE(app.runUntil([&] { return service->server().held() == LoadAhead::kDownloadsInFlight; }, 20));
                begun = askedSince();
                ready = begun - LoadAhead::kDownloadsInFlight;
                ASSERT_LT(begun, kPictureFiles);
                ASSERT_TRUE(app.runUntil([&] { return temporaries(data) == ready - 1; }, 20));
            } else {
                ahead->waitUntilDone();
                EXPECT_EQ(temporaries(data), kPictureFiles - 1);
            }
            EXPECT_FALSE(app.prefs().hasKey(CatalogueStore::kErsteInstallation)) << "nothing recorded ahead";

            std::vector<float> bar;
            app.followLoaderSteps([&](const LoadStep& step) { bar.push_back(step.progress); });
            app.start();
            ASSERT_TRUE(app.runUntilScene("02_LoadData"));
            ASSERT_TRUE(app.runUntil([&] { return Log::contains("schon beim Start begonnen"); }));
            const std::string adoptLine = "Ladeplan: " + std::to_string(begun) + " Bilder schon beim Start begonnen, " +
                                          std::to_string(ready) + " davon fertig";
            EXPECT_TRUE(Log::contains(adoptLine)) << adoptLine;
            service->server().clearFaults();
            service->fault(refused);
            ASSERT_TRUE(app.runUntilScene("03_Home"));
            ASSERT_EQ(bar.size(), 10u) << "one step per entry";
            for (std::size_t i = 1; i < bar.size(); ++i) EXPECT_GE(bar[i], bar[i - 1]) << i;
            EXPECT_FLOAT_EQ(bar.back(), 100.0f);
            EXPECT_EQ(prefsOf(app.prefs()), plainPrefs);
        }
        EXPECT_EQ(folderFiles(data), plainFiles) << "no temporary file left, every picture the same";
        EXPECT_EQ(logCount(failure), 1u) << "said once, as the loader says it";
        for (const auto& [path, n] : service->asked()) {
            int before = askedBefore.count(path) ? askedBefore.at(path) : 0;
            EXPECT_EQ(n - before, 1) << path << " asked for " << n - before << " times";
        }
    }
}

// The check goes home offline: the pictures made ahead are removed before
// home is shown, nothing of them is recorded, and the next start loads.
TEST_F(Ahead, OfflineCheckLeavesNothingOfIt) {
    const fs::path data = freshData("offline");
    {
        AppSession app(data, service->baseUrl());
        LoadAhead* ahead = app.startLoadAhead();
        ASSERT_NE(ahead, nullptr);
        ahead->waitUntilDone();
        ASSERT_EQ(temporaries(data), kPictureFiles);
        // Reachability is asked again after the probe, as the check does.
        app.device().setReachability(Reachability::NotReachable);
        app.start();
        ASSERT_TRUE(app.runUntilScene("03_Home"));
        EXPECT_TRUE(Log::contains("Katalogdienst nicht erreichbar (kein Netz)"));
        EXPECT_TRUE(ahead->cancelled());
        EXPECT_TRUE(folderFiles(data).empty()) << "removed at once, not at the app's end";
        for (const std::string& key : app.prefs().keys())
            EXPECT_FALSE(key.starts_with(CatalogueStore::kPictureStandPrefix)) << key;
        EXPECT_EQ(app.prefs().getInt(CatalogueStore::kErsteInstallation), 0);
    }
    AppSession next(data, service->baseUrl());
    next.loadThrough();
    EXPECT_EQ(folderFiles(data).size(), kPictureFiles);
}

// A picture changed on the service between the start and the loader's
// lists: the copy made ahead is of the old one and is not taken; the loader
// fetches the new one and records the new "zeit".
TEST_F(Ahead, AnEntryChangedMeanwhileIsFetchedAgain) {
    const fs::path data = freshData("changed");
    AppSession app(data, service->baseUrl());
    LoadAhead* ahead = app.startLoadAhead();
    ASSERT_NE(ahead, nullptr);
    ahead->waitUntilDone();
    auto zeit = service->server().catalogue().touch("Laminat");
    ASSERT_TRUE(zeit);
    app.start();
    ASSERT_TRUE(app.runUntilScene("03_Home"));
    EXPECT_TRUE(Log::contains("Ladeplan: 24 Bilder schon beim Start begonnen, 24 davon fertig"));
    EXPECT_EQ(app.prefs().getInt("Bildstand_Laminat.jpg"), *zeit);
    EXPECT_EQ(service->asked().at("/bilder/laminat.jpg"), 2);
    EXPECT_EQ(temporaries(data), 0u) << "the stale copy is gone";
    EXPECT_EQ(folderFiles(data).size(), kPictureFiles);
}

std::size_t recordedStands(Preferences& prefs) {
    return prefs.entriesStartingWith(CatalogueStore::kPictureStandPrefix).size();
}

// The loader takes over a load that waits only for the last picture being
// made ahead. What it took is recorded in the frame it takes it (a kill
// then fetches none of it again, and the bar shows it), not at the first
// record after the wait.
TEST_F(Ahead, WhatIsTakenIsRecordedWhileOnlyThePicturesBegunAheadAreAwaited) {
    service->fault("hold@" + std::to_string(kPictureFiles - 1) + ":/bilder/");
    const fs::path data = freshData("awaited");
    AppSession app(data, service->baseUrl());
    ASSERT_NE(app.startLoadAhead(), nullptr);
    ASSERT_TRUE(app.runUntil([&] { return service->server().held() == 1; }, 20));
    ASSERT_TRUE(app.runUntil([&] { return temporaries(data) == kPictureFiles - 1; }, 20));
    app.start();
    ASSERT_TRUE(app.runUntil([&] { return Log::contains("schon beim Start begonnen"); }));
    ASSERT_NE(app.loader(), nullptr);
    EXPECT_FALSE(app.loader()->finished()) << "the held picture is still missing";
    const std::size_t recorded = recordedStands(app.prefs());
    EXPECT_GT(recorded, 0u) << "recorded in the frame that took them";
    EXPECT_EQ(recorded, kPictureFiles - temporaries(data) - 1) << "every picture under its real name, and only those";
    EXPECT_GT(app.loader()->progress, 0.0f);

    service->server().clearFaults();
    ASSERT_TRUE(app.runUntilScene("03_Home"));
    EXPECT_EQ(recordedStands(app.prefs()), kPictureFiles);
    EXPECT_EQ(folderFiles(data).size(), kPictureFiles);
}

// A load whose pictures were all made ahead ends in the frame the loader
// takes them: the last category picture is set in the loader's frame, and
// the frame, never shown before, is not switched on for that one frame.
TEST_F(Ahead, ALoadTakenWholeLeavesThePictureFrameOff) {
    const fs::path data = freshData("whole-frame");
    AppSession app(data, service->baseUrl());
    LoadAhead* ahead = app.startLoadAhead();
    ASSERT_NE(ahead, nullptr);
    ahead->waitUntilDone();
    app.start();
    ASSERT_TRUE(app.runUntil([&] { return app.engine().pendingScene() == std::optional<std::string>("03_Home"); }));
    ASSERT_NE(app.loader(), nullptr);
    auto* frame = app.loader()->object().getComponent<MeshRenderer>();
    ASSERT_TRUE(frame && frame->material && frame->material->mainTexture);
    EXPECT_FALSE(frame->enabled());
}

// Nothing starts ahead where the check would ask first or never get to load.
TEST_F(Ahead, StartsOnlyWhenTheLoadIsCertain) {
    struct Case {
        const char* name;
        int installed, firstLoadOpen;
        bool reachable, starts;
    };
    for (const Case& c : {Case{"first installation", 0, 0, true, true}, Case{"first load cut", 1, 1, true, true},
                          Case{"installed", 1, 0, true, false}, Case{"no network", 0, 0, false, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path data = freshData("certain");
        AppSession app(data, service->baseUrl());
        app.prefs().writeBatch({PrefWrite::setInt(CatalogueStore::kErsteInstallation, c.installed),
                                PrefWrite::setInt(CatalogueStore::kFirstLoadOpen, c.firstLoadOpen)});
        if (!c.reachable) app.device().setReachability(Reachability::NotReachable);
        EXPECT_EQ(app.startLoadAhead() != nullptr, c.starts);
    }
}

// The plan made from stands read at the start is the plan made from the
// store later, after the check wrote its marks; quiet, it says nothing.
TEST(LoadPlanStands, SamePlanFromTheStandsReadEarlierAndQuiet) {
    const fs::path dir = outputDir("plan-stands");
    fs::remove_all(dir);
    fs::create_directories(dir / "KORVA_Pictures/Material");
    DataFolder files(dir.string());
    CatalogueStore store(files);
    auto prefs = Preferences::open((dir / "preferences.sqlite").string());
    auto touchFile = [&](const std::string& name) { std::ofstream(dir / "KORVA_Pictures" / name) << "x"; };
    // Current, older than its entry, stored before stands were kept, missing,
    // a leftover temporary file, and a title that names no file.
    touchFile("Eins.jpg");
    touchFile("Zwei.jpg");
    touchFile("Drei.jpg");
    touchFile(".Vier.jpg.korva-tmp-lade-1-1");
    prefs->writeBatch({PrefWrite::setInt("Bildstand_Eins.jpg", 50), PrefWrite::setInt("Bildstand_Zwei.jpg", 10),
                       PrefWrite::setInt(CatalogueStore::kLetzteAktualisierung, 20),
                       PrefWrite::setString("Bildstand_Text", "kein Stand")});
    JsonValue categories = Json::parse(R"([
        {"id": "1", "category": "Eins", "title": "Eins", "imgurl": "/a.jpg", "zeit": 50},
        {"id": "2", "category": "Zwei", "title": "Zwei", "imgurl": "/b.jpg", "zeit": 30},
        {"id": "3", "category": "Drei", "title": "Drei", "imgurl": "/c.jpg", "zeit": 30},
        {"id": "4", "category": "Vier", "title": "Vier", "imgurl": "/d.jpg", "zeit": 5},
        {"id": "5", "category": "F/nf", "title": "F/nf", "imgurl": "/e.jpg", "zeit": 5}])");
    JsonValue coverings = Json::parse("[]");

    const LoadPlan::Stands early = LoadPlan::Stands::read(*prefs);
    prefs->writeBatch({PrefWrite::setInt(CatalogueStore::kNeueAktualisierung, 99),
                       PrefWrite::setInt(CatalogueStore::kFirstLoadOpen, 1),
                       PrefWrite::setInt(CatalogueStore::kErsteInstallation, 1)});
    Log::clear();
    LoadPlan quiet = LoadPlan::make(categories, coverings, store, early, LoadPlan::Logging::Quiet);
    EXPECT_TRUE(Log::all().empty()) << Log::all().front().text;
    LoadPlan later = LoadPlan::make(categories, coverings, store, *prefs);
    EXPECT_TRUE(Log::contains("refused name part")) << "the loader's own plan still says it";

    auto describe = [](const LoadPlan& plan) {
        std::vector<std::string> out;
        for (const PlannedEntry& e : plan.entries()) {
            std::string line = e.title + " " + std::to_string(static_cast<int>(e.fetch)) + " " +
                               std::to_string(e.hasPicture);
            for (const PlannedFile& f : e.files) line += " | " + f.url + " " + f.path + " " + f.standKey;
            out.push_back(line);
        }
        return out;
    };
    EXPECT_EQ(describe(quiet), describe(later));
    // Zwei (older stand), Drei (stored before stands, older than its entry)
    // and Vier (only a leftover) are due; Eins is current.
    EXPECT_EQ(later.dueFiles(), 3u);
    EXPECT_TRUE(later.entries()[0].files.empty());
}

}  // namespace
