// A catalogue a person can rely on: the stored one is browsed while the
// service cannot be reached, a load after trouble fetches only what is
// still missing, and a cut-short first load goes on by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AppSession.h"
#include "CatalogueFixture.h"
#include "PictureService.h"
#include "browser/ShowBodenbelaege.h"
#include "browser/ShowKategorien.h"
#include "catalogue/CatalogueStatus.h"
#include "catalogue/CheckingData.h"
#include "catalogue/Initialisation.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/DataFolder.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/CategoriesScene.h"
#include "scenes/HomeScene.h"
#include "shell/SettingsProvider.h"

using namespace korva;
using namespace korva::test;
namespace fs = std::filesystem;

namespace {

// Pictures and textures of the small catalogue that have a file name.
constexpr std::size_t kPictureFiles = 25;

fs::path outputDir(const std::string& name) { return fs::path(KORVA_BINARY_DIR) / "test-output" / "catalogue" / name; }

// The log's last lines, for a failure message.
std::string logTail() {
    std::string out;
    auto lines = Log::all();
    for (std::size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i)
        out += "\n  " + lines[i].text;
    return out;
}

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        catalogue_ = std::make_unique<CatalogueFixture>(CatalogueFixture::small(outputDir(test + "-catalogue")));
        data = outputDir("offline-" + test);
        fs::remove_all(data);
        service = std::make_unique<PictureService>(catalogue_->dir());
    }

    // The app as it is built for a person: the real home menu and the
    // category scene on top of the check and the loader.
    std::unique_ptr<AppSession> session(const std::string& base, HttpClient::Options http = AppSession::shortTimeouts()) {
        auto app = std::make_unique<AppSession>(data, base, http);
        app->engine().registerScene(HomeScene::kName, HomeScene::build);
        app->engine().registerScene(CategoriesScene::kName, CategoriesScene::build);
        app->engine().registerScene("04_EditorScene", [](Scene&) {});
        return app;
    }

    std::string noticeText(AppSession& app, const char* notice) {
        SceneObject* o = app.engine().scene().find(std::string(notice) + " Text");
        auto* text = o && o->activeInHierarchy() ? o->getComponent<Text>() : nullptr;
        return text ? text->text() : std::string("(no ") + notice + ")";
    }

    // For a session whose test holds answers on purpose: they must not time
    // out while the test looks at the app.
    static HttpClient::Options patient() {
        HttpClient::Options o = AppSession::shortTimeouts();
        o.stallTimeoutMs = 600'000;
        o.deadlineMs = 600'000;
        return o;
    }

    // Pictures stored under their own names (not the temporary ones a
    // download waits under until its turn), relative to the picture folder.
    std::set<std::string> storedPictures() const {
        std::set<std::string> out;
        fs::path folder = data / "KORVA_Pictures";
        if (!fs::exists(folder)) return out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file() && !DataFolder::isTemporaryName(e.path().filename().string()))
                out.insert(fs::relative(e.path(), folder).generic_string());
        return out;
    }

    std::unique_ptr<CatalogueFixture> catalogue_;
    fs::path data;
    std::unique_ptr<PictureService> service;
};

enum class Outage { Refused, Status500, Hang };

struct OutageCase {
    const char* name;
    Outage outage;
    const char* reason;  // what the log says about it
};

class OfflineStart : public Catalogue, public ::testing::WithParamInterface<OutageCase> {};

// After a whole load the service goes away: home says since when the
// catalogue is, and the stored catalogue is browsed, chosen and laid.
TEST_P(OfflineStart, HomeSaysOfflineAndTheStoredCatalogueIsBrowsed) {
    const OutageCase& c = GetParam();
    {
        auto first = session(service->baseUrl());
        first->loadThrough();
        // 30.03.2023 at noon, so the day is the same in any time zone.
        first->prefs().setInt("LetzteAktualisierung", 1680177600);
    }
    std::string base = service->baseUrl();
    if (c.outage == Outage::Refused) {
        service.reset();  // the port is closed now
    } else {
        service->fault(std::string(c.outage == Outage::Hang ? "hang" : "status500") + ":/webservice/intern/");
    }
    Log::clear();
    // Against a hanging service the check's own give-up is what is tested:
    // the client's two-second stall limit would race it on a busy machine
    // and end the wait with another reason.
    auto app = c.outage == Outage::Hang ? session(base, patient()) : session(base);
    app->start();
    ASSERT_NE(app->checker(), nullptr);
    app->checker()->aufgebenNachSekunden = 2;
    ASSERT_TRUE(app->runUntilScene("03_Home", 20)) << "stuck in " << app->scene();
    EXPECT_TRUE(CatalogueStatus::instance().offline);
    EXPECT_TRUE(Log::contains(std::string("Katalogdienst nicht erreichbar (") + c.reason)) << c.reason;
    app->engine().step();
    EXPECT_EQ(noticeText(*app, HomeScene::kOfflineNotice), "Offline – Katalog vom 30.03.2023");

    app->engine().loadScene(CategoriesScene::kName);
    app->engine().step();
    // From the stored lists at once: no waiting for a service that hangs.
    SceneObject* cell = nullptr;
    ASSERT_TRUE(app->runUntil([&] { return (cell = app->engine().scene().find("Parkett")) != nullptr; }, 1));
    auto* picture = cell->getComponent<Image>();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->sprite) << "the stored category picture";
    auto* categories = app->engine().scene().firstActiveComponent<ShowKategorien>();
    ASSERT_NE(categories, nullptr);
    categories->setKategorie("1");
    SceneObject* belag = app->engine().scene().find(ShowBodenbelaege::kObjectName);
    auto* coverings = belag->getComponent<ShowBodenbelaege>();
    ASSERT_FALSE(coverings->BodenbelaegeList.empty()) << "the stored covering list of category 1";
    coverings->SelectBodenbelag("Fuenf Alles");
    EXPECT_EQ(SettingsProvider::GetInstance().aktTitle, "Fuenf Alles");
    EXPECT_EQ(SettingsProvider::GetInstance().aktKategorie, "1");
    EXPECT_EQ(SettingsProvider::GetInstance().aktX, 1286);
}

INSTANTIATE_TEST_SUITE_P(Outages, OfflineStart,
                         ::testing::Values(OutageCase{"Refused", Outage::Refused, "Verbindungsfehler"},
                                           OutageCase{"Status500", Outage::Status500, "Status 500"},
                                           OutageCase{"Hang", Outage::Hang, "keine Antwort in 2 s"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The start-up check names why a list gave nothing.
TEST_F(Catalogue, TheCheckSaysWhyAListFailed) {
    {
        auto first = session(service->baseUrl());
        first->loadThrough();
    }
    struct Case {
        const char* fault;
        const char* line;
    };
    for (const Case& c : {Case{"status500", "Liste kategorie nicht geladen (Status 500)"},
                          Case{"garbage", "Liste kategorie nicht geladen (ungültiges JSON)"},
                          Case{"hang", "Liste kategorie nicht geladen (Zeitüberschreitung"}}) {
        service->server().clearFaults();
        service->fault(std::string(c.fault) + ":/webservice/intern/#kategorie");
        Log::clear();
        auto app = session(service->baseUrl());
        app->start();
        ASSERT_TRUE(app->runUntilScene("03_Home", 20)) << c.fault;
        EXPECT_TRUE(Log::contains(std::string("Startprüfung: ") + c.line)) << c.fault;
        EXPECT_TRUE(CatalogueStatus::instance().offline) << c.fault;
    }
}

TEST_F(Catalogue, FirstStartOfflineSaysSoAndTriesAgainOnRequest) {
    std::string base = service->baseUrl();
    service.reset();
    auto app = session(base);
    app->start();
    ASSERT_TRUE(app->runUntilScene("03_Home", 20));
    app->engine().step();
    EXPECT_EQ(noticeText(*app, HomeScene::kOfflineNotice), "Offline – noch kein Katalog geladen");
    EXPECT_EQ(app->prefs().getInt("ErsteInstallation"), 0);
    ASSERT_TRUE(app->press("press_Update"));
    ASSERT_TRUE(app->runUntilScene("01_CheckData", 5)) << "Erneut versuchen runs the check again";
}

// One texture the service never delivers: the load ends, home says so once,
// and every later load asks for that one picture and nothing else.
TEST_F(Catalogue, AFailingPictureIsFetchedAloneAtTheNextStart) {
    service->fault("status500:/bilder/fuenf-alles_2.jpg");
    {
        auto first = session(service->baseUrl());
        first->loadThrough();
        EXPECT_EQ(first->prefs().getInt("LetzteAktualisierung"), 0) << "an incomplete load records no time";
        first->engine().step();
        EXPECT_EQ(noticeText(*first, HomeScene::kFailureNotice),
                  "1 Bild konnte nicht geladen werden; sie werden beim nächsten Start nachgeladen.");
        // Once only.
        first->engine().loadScene(HomeScene::kName);
        first->engine().step();
        first->engine().step();
        EXPECT_EQ(first->engine().scene().find(HomeScene::kFailureNotice), nullptr);
    }
    EXPECT_GT(service->takePictureRequests().size(), 20u);
    for (int start = 0; start < 2; ++start) {
        auto app = session(service->baseUrl());
        app->start();
        ASSERT_FALSE(app->runToHomeOrQuestion()) << "start " << start << ": the missing picture is offered";
        ASSERT_TRUE(app->press("Checkbox_Ja"));
        ASSERT_TRUE(app->runUntilScene("02_LoadData"));
        EXPECT_EQ(app->engine().scene().find("Titel")->getComponent<Text>()->text(), "Bodenbeläge werden aktualisiert");
        ASSERT_TRUE(app->runUntilScene("03_Home"));
        EXPECT_EQ(service->takePictureRequests(), std::vector<std::string>{"/bilder/fuenf-alles_2.jpg"}) << start;
    }
    service->server().clearFaults();
    auto app = session(service->baseUrl());
    app->start();
    ASSERT_FALSE(app->runToHomeOrQuestion());
    ASSERT_TRUE(app->press("Checkbox_Ja"));
    ASSERT_TRUE(app->runUntilScene("03_Home"));
    EXPECT_TRUE(fs::exists(data / "KORVA_Pictures/Material/1286x194_1_Fuenf Alles_2.jpg"));
    EXPECT_EQ(app->prefs().getInt("LetzteAktualisierung"), 190) << "complete now";
    auto next = session(service->baseUrl());
    next->start();
    EXPECT_TRUE(next->runToHomeOrQuestion()) << "nothing left to offer";
}

// "Aktualisieren" with nothing newer says so on home, once; a start of the
// app that finds nothing newer says nothing.
TEST_F(Catalogue, UpdateWithNothingNewerSaysTheCatalogueIsCurrent) {
    auto app = session(service->baseUrl());
    app->loadThrough();
    app->engine().step();
    EXPECT_EQ(app->engine().scene().find(HomeScene::kUpToDateNotice), nullptr) << "not after the first load";
    ASSERT_TRUE(app->press("press_Update"));
    ASSERT_TRUE(app->runUntilScene("01_CheckData", 5));
    ASSERT_TRUE(app->runUntilScene("03_Home"));
    app->engine().step();
    EXPECT_EQ(noticeText(*app, HomeScene::kUpToDateNotice), "Der Katalog ist aktuell.");
    EXPECT_FALSE(CatalogueStatus::instance().offline);
    app->engine().loadScene(HomeScene::kName);
    app->engine().step();
    app->engine().step();
    EXPECT_EQ(app->engine().scene().find(HomeScene::kUpToDateNotice), nullptr) << "said once";
}

// The app closes in the middle of its first load. The next start loads on
// without a question and asks for no picture it had already stored.
TEST_F(Catalogue, ACutShortFirstLoadGoesOnWithoutAskingAndFetchesNothingTwice) {
    // The service answers about half of the pictures and holds every later
    // one, so the load stands still at a fixed point however fast the
    // machine is, and is still going when the app closes.
    constexpr std::size_t kServed = 12;
    service->fault("hang@" + std::to_string(kServed) + ":/bilder/");
    std::set<std::string> storedBefore;
    {
        auto first = session(service->baseUrl(), patient());
        first->start();
        ASSERT_TRUE(first->runUntilScene("02_LoadData"));
        // Every download the loader runs at once waits on a held picture, so
        // it asks for nothing more; the first pictures are stored.
        ASSERT_TRUE(first->runUntil([&] {
            if (service->server().held() < Initialisation::kDownloadsInFlight) return false;
            storedBefore = storedPictures();
            return !storedBefore.empty();
        })) << service->server().held() << " held, " << storedBefore.size() << " stored" << logTail();
        EXPECT_EQ(service->server().held(), Initialisation::kDownloadsInFlight);
        EXPECT_EQ(first->prefs().getInt("LetzteAktualisierung"), 0);
        std::vector<std::string> asked = service->takePictureRequests();
        EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size()) << "a picture asked for twice";
    }  // closed here, mid-load; no frame ran after the files were listed
    EXPECT_LE(storedBefore.size(), kServed);
    service->server().clearFaults();

    auto app = session(service->baseUrl());
    app->start();
    ASSERT_TRUE(app->runUntil([&] { return app->scene() == "02_LoadData" || app->panelShown(); }, 15))
        << "in " << app->scene() << logTail();
    EXPECT_FALSE(app->panelShown()) << "the first load goes on unasked";
    auto* title = app->engine().scene().find("Titel")->getComponent<Text>();
    EXPECT_EQ(title->text(), "Bodenbeläge werden geladen");
    ASSERT_TRUE(app->runUntilScene("03_Home"));
    EXPECT_EQ(app->prefs().getInt("LetzteAktualisierung"), 190);

    // The second start asked, once each, for just the pictures the first
    // had not stored.
    std::vector<std::string> requested = service->takePictureRequests();
    std::set<std::string> distinct(requested.begin(), requested.end());
    EXPECT_EQ(distinct.size(), requested.size()) << "a picture asked for twice";
    EXPECT_EQ(requested.size(), kPictureFiles - storedBefore.size());
    EXPECT_EQ(storedPictures().size(), kPictureFiles);
    for (const std::string& name : storedBefore) EXPECT_GT(app->prefs().getInt("Bildstand_" + name), 0) << name;
}

// The check's server-time answer fails: no 0 and no other stand-in value
// goes over the stored stamps, and the load does not count as complete.
TEST_F(Catalogue, WithoutTheServerTimeTheOldStampsStay) {
    {
        auto first = session(service->baseUrl());
        first->loadThrough();
        ASSERT_EQ(first->prefs().getInt("LetzteAktualisierung"), 190);
    }
    ASSERT_TRUE(service->server().catalogue().touch("Laminat"));
    service->fault("status500:/webservice/intern/#zeit");
    Log::clear();
    auto app = session(service->baseUrl());
    app->start();
    ASSERT_FALSE(app->runToHomeOrQuestion());
    ASSERT_TRUE(app->press("Checkbox_Ja"));
    ASSERT_TRUE(app->runUntilScene("03_Home"));
    EXPECT_EQ(app->prefs().getInt("neueAktualisierung"), 190);
    EXPECT_EQ(app->prefs().getInt("LetzteAktualisierung"), 190);
    // The failed answer may come before or after the yes; either way the
    // yes has no time to store.
    EXPECT_TRUE(Log::contains("Serverzeit fehlt"));
    EXPECT_TRUE(Log::contains("ohne Serverzeit; LetzteAktualisierung bleibt 190"));
    EXPECT_EQ(app->prefs().getInt("Bildstand_Laminat.jpg"), 191) << "the picture itself is stored for its time";
}

// A yes before the server's time has come waits for it, so the load is
// complete and records that time.
TEST_F(Catalogue, AQuickYesWaitsForTheServerTime) {
    {
        auto first = session(service->baseUrl());
        first->loadThrough();
    }
    ASSERT_TRUE(service->server().catalogue().touch("Laminat"));
    // The time is held until the test lets it go, after the yes.
    service->fault("hold:/webservice/intern/#zeit");
    auto app = session(service->baseUrl(), patient());
    app->start();
    ASSERT_FALSE(app->runToHomeOrQuestion());
    ASSERT_TRUE(app->checker()->AktuelleServerZeit.empty());
    ASSERT_TRUE(app->press("Checkbox_Ja"));
    for (int frame = 0; frame < 5; ++frame) app->engine().step();
    EXPECT_EQ(app->scene(), "01_CheckData") << "the yes went on without the time";
    service->server().clearFaults();
    ASSERT_TRUE(app->runUntilScene("03_Home"));
    EXPECT_EQ(app->prefs().getInt("neueAktualisierung"), 191);
    EXPECT_EQ(app->prefs().getInt("LetzteAktualisierung"), 191);
}

}  // namespace
