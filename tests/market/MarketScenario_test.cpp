#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "AppRun.h"
#include "StandInService.h"
#include "app/App.h"
#include "platform/engine/Log.h"
#include "platform/storage/DataFolder.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Texture.h"
#include "platform/storage/ImageCodec.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "scenes/MarketPanel.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "geheim-Markt-4711";
constexpr const char* kKey = "AIzaScenario_Key-0123456789abcdefghijkl";  // 39 characters

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole app, headless, from the home menu: the market finder button, the
// view with the nearest market of the demo table and its map, the two links,
// the close button.
class MarketScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.startError();
        dir = fs::temp_directory_path() /
              ("korva_market_scenario_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        nlohmann::json settings{
            {"catalogueBaseUrl", service.url("")},
            {"marketServiceUrl", service.url("/markt")},
            {"marketUser", "kunde"},
            {"marketPassword", kPassword},
            {"marketPageUrl", service.url("/markt/seite")},
            {"marketOverviewUrl", service.url("/maerkte")},
            {"mapBaseUrl", service.url("")},
            {"mapKey", kKey},
        };
        std::ofstream(dir / "settings.json") << settings.dump(2);
        std::ofstream(dir / "market.script") << "# the market finder from the home menu\n"
                                                "until scene 03_Home timeout 30\n"
                                                "expect active Marktfinden false\n"
                                                "location set 52.50 13.30\n"
                                                "press myClickListener\n"
                                                "until log \"Karte geladen\" timeout 30\n"
                                                "frames 2\n"
                                                "expect active Marktfinden true\n"
                                                "expect text Marktname \"Korva Markt Berlin-Spandau\"\n"
                                                "expect text Hinweis \"\"\n"
                                                "screenshot " + (dir / "market.png").string() + "\n"
                                                "press toWebside\n"
                                                "press toOverview\n"
                                                "dump urls " + (dir / "urls.json").string() + "\n"
                                                "press closeAction\n"
                                                "expect active Marktfinden false\n";
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    AppOptions options() const {
        AppOptions o;
        o.mode = RunMode::Headless;
        o.dataDir = dir / "data";
        o.settingsFile = dir / "settings.json";
        o.scriptFile = dir / "market.script";
        o.startScene = "03_Home";
        return o;
    }

    void checkOutcome(const std::string& output) {
        nlohmann::json urls = nlohmann::json::parse(readFile(dir / "urls.json"), nullptr, false);
        // "Zum Markt" opens the page the answer named for the market found.
        EXPECT_EQ(urls, nlohmann::json::array({service.url("/markt/seite?markt=1"), service.url("/maerkte")}));

        auto bytes = DataFolder::readFile((dir / "market.png").string());
        ASSERT_TRUE(bytes.has_value());
        auto picture = decodeImage(*bytes);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, 1080);

        std::string log = readFile(dir / "data" / "korva.log");
        EXPECT_NE(log.find("key=***"), std::string::npos) << log;
        for (const std::string& where : {log, output, readFile(dir / "urls.json")}) {
            EXPECT_EQ(where.find(kPassword), std::string::npos);
            EXPECT_EQ(where.find(kKey), std::string::npos);
        }
        // KORVA_KEEP_SCREENSHOT=FILE keeps the picture for a look at it.
        if (const char* keep = std::getenv("KORVA_KEEP_SCREENSHOT"))
            fs::copy_file(dir / "market.png", keep, fs::copy_options::overwrite_existing);
    }

    StandInService service{{"--market-user", "kunde", "--market-password", kPassword}};
    fs::path dir;
};

TEST_F(MarketScenario, InProcessWithTheMarketPanelBuilder) {
    MarketFinderBuilder before = marketFinderBuilder();
    marketFinderBuilder() = buildMarketFinder;
    std::string output;
    {
        App app(options());
        auto error = app.start();
        ASSERT_FALSE(error.has_value()) << *error;
        ScenarioOutcome outcome = app.makeRunner().runFile(dir / "market.script");
        for (const std::string& f : outcome.failures) output += f + "\n";
        EXPECT_EQ(outcome.exitCode(), 0) << output;
    }
    marketFinderBuilder() = before;
    checkOutcome(output);
}

// A window made wide and low after the home menu was built: the map still
// fills its box inside the card, one picture pixel on one screen pixel, and
// leaves the market's name below it free.
TEST_F(MarketScenario, AWindowResizedBeforeTheLookupKeepsTheMapInItsCard) {
    MarketFinderBuilder before = marketFinderBuilder();
    marketFinderBuilder() = buildMarketFinder;
    AppOptions o = options();
    o.scriptFile.reset();
    o.size = glm::ivec2{540, 960};
    Log::clear();  // the map line of an earlier run would end the wait at once
    {
        App app(o);
        auto error = app.start();
        ASSERT_FALSE(error.has_value()) << *error;
        ScenarioRunner runner = app.makeRunner();
        ScenarioOutcome outcome = runner.run("until scene 03_Home timeout 30\nframes 2\n");
        ASSERT_EQ(outcome.exitCode(), 0);
        app.engine().setScreenSize({1000, 560});
        outcome = runner.run("frames 2\nlocation set 52.50 13.30\npress myClickListener\n"
                             "until log \"Karte geladen\" timeout 30\nframes 2\n");
        ASSERT_EQ(outcome.exitCode(), 0);
        Scene& scene = app.engine().scene();
        SceneObject* map = scene.find("Karte");
        SceneObject* card = scene.find("Marktfinden Karte");
        SceneObject* name = scene.find("Marktname");
        ASSERT_TRUE(map && card && name);
        auto m = RectTransform::of(*map).worldCorners();
        auto c = RectTransform::of(*card).worldCorners();
        auto n = RectTransform::of(*name).worldCorners();
        EXPECT_GE(m[0].x, c[0].x - 0.5f) << "the map sticks out left of the card";
        EXPECT_LE(m[2].x, c[2].x + 0.5f) << "the map sticks out right of the card";
        EXPECT_GE(m[0].y, n[2].y - 0.5f) << "the map lies over the market's name";
        auto* picture = map->getComponent<RawImage>();
        ASSERT_TRUE(picture && picture->texture);
        EXPECT_NEAR(m[2].x - m[0].x, static_cast<float>(picture->texture->width()), 1.0f);
        EXPECT_NEAR(m[2].y - m[0].y, static_cast<float>(picture->texture->height()), 1.0f);
    }
    marketFinderBuilder() = before;
}

// A lookup that found no position says why, in the map's place, and offers
// another try in the view itself; the try after the location was switched on
// finds the market and shows its map.
TEST_F(MarketScenario, AFailedLookupOffersARetryInTheView) {
    MarketFinderBuilder before = marketFinderBuilder();
    marketFinderBuilder() = buildMarketFinder;
    AppOptions o = options();
    o.scriptFile.reset();
    Log::clear();  // the map line of an earlier run would end the wait at once
    {
        App app(o);
        auto error = app.start();
        ASSERT_FALSE(error.has_value()) << *error;
        ScenarioOutcome outcome = app.makeRunner().run(
            "until scene 03_Home timeout 30\n"
            "location off\n"
            "press myClickListener\n"
            "frames 10\n"
            "expect text Hinweis \"Standort nicht verfügbar – bitte Standortzugriff erlauben\"\n"
            "expect active MarktErneut true\n"
            "expect active Marktseite false\n"
            "expect active Karte false\n"
            "location set 52.50 13.30\n"
            "press marktErneutSuchen\n"
            "until log \"Karte geladen\" timeout 30\n"
            "frames 2\n"
            "expect text Marktname \"Korva Markt Berlin-Spandau\"\n"
            "expect active MarktErneut false\n"
            "expect active Marktseite true\n"
            "expect active Karte true\n");
        std::string output;
        for (const std::string& f : outcome.failures) output += f + "\n";
        EXPECT_EQ(outcome.exitCode(), 0) << output;
    }
    marketFinderBuilder() = before;
}

// The app program as shipped: its scene registry must hand the home scene
// the market panel's builder.
TEST_F(MarketScenario, TheProgramFromTheHomeMenu) {
    fs::path app = fs::path(KORVA_BINARY_DIR) / "korva";
    ASSERT_TRUE(fs::exists(app)) << app << " is missing: build the korva target";
    AppRunResult run = runProgram({app.string(), "--headless", "--data", (dir / "data").string(), "--settings",
                                   (dir / "settings.json").string(), "--script", (dir / "market.script").string(),
                                   "--start-scene", "03_Home"},
                                  dir, std::chrono::seconds(120));
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    checkOutcome(run.output);
}

}  // namespace
}  // namespace korva::test
