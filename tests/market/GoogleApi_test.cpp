#include <gtest/gtest.h>

#include <string>

#include "MarketFixture.h"
#include "StandInService.h"
#include "platform/ui/RectTransform.h"

namespace korva::test {
namespace {

constexpr const char* kKey = "AIzaTest-Key_0123456789abcdefghijklmnop";  // 39 characters

Settings mapSettings(const std::string& base) {
    return Settings::fromJsonText(R"({"mapBaseUrl": ")" + base + R"(", "mapKey": ")" + kKey +
                                  R"(", "marketPositions": [[52.5351, 13.1995], [52.5433, 13.5631], [53.5503, 9.9357],
                                       [48.1447, 11.4616], [50.9493, 6.9146], [50.1024, 8.5428]]})");
}

// The map parameters are process-wide; every test sets the ones it reads.
void resetMapParameters(const Settings& settings, glm::ivec2 size) {
    GoogleApi::zoom = 11;
    GoogleApi::mapSelected = GoogleApi::mapType::roadmap;
    GoogleApi::setMapSize(size);
    GoogleApi::configure(settings);
}

TEST(GoogleApiAddress, IsBuiltFromCentreZoomSizeTypeMarkersAndKey) {
    ASSERT_EQ(std::string(kKey).size(), 39u);
    Settings settings = mapSettings("https://maps.example.test");
    resetMapParameters(settings, {640, 320});
    EXPECT_EQ(GoogleApi::requestAddress(52.52, 13.405, settings.mapBaseUrl(), settings.mapKey()),
              "https://maps.example.test/maps/api/staticmap?center=52.52,13.405&zoom=11&size=640x320&maptype=roadmap"
              "&markers=color:red%7Clabel:S%7C52.52,13.405"
              "&markers=color:blue%7Clabel:T%7C52.5351,13.1995"
              "&markers=color:blue%7Clabel:T%7C52.5433,13.5631"
              "&markers=color:blue%7Clabel:T%7C53.5503,9.9357"
              "&markers=color:blue%7Clabel:T%7C48.1447,11.4616"
              "&markers=color:blue%7Clabel:T%7C50.9493,6.9146"
              "&markers=color:blue%7Clabel:T%7C50.1024,8.5428"
              "&key=AIzaTest-Key_0123456789abcdefghijklmnop");
}

TEST(GoogleApiAddress, ZoomTypeAndCentreChangeOnlyTheirParts) {
    Settings settings = mapSettings("http://m");
    resetMapParameters(settings, {100, 50});
    GoogleApi::zoom = 14;
    GoogleApi::mapSelected = GoogleApi::mapType::terrain;
    std::string a = GoogleApi::requestAddress(-0.5, -179.25, "http://m", "k");
    GoogleApi::zoom = 11;
    GoogleApi::mapSelected = GoogleApi::mapType::roadmap;
    EXPECT_EQ(a.substr(0, a.find("&markers=color:blue")),
              "http://m/maps/api/staticmap?center=-0.5,-179.25&zoom=14&size=100x50&maptype=terrain"
              "&markers=color:red%7Clabel:S%7C-0.5,-179.25");
    EXPECT_TRUE(a.ends_with("&markers=color:blue%7Clabel:T%7C50.1024,8.5428&key=k")) << a;
}

TEST(GoogleApiAddress, TheMapPathIsAddedOnceWhateverTheBaseEndsWith) {
    Settings settings = mapSettings("https://maps.example.test");
    resetMapParameters(settings, {10, 10});
    for (const char* base : {"https://maps.example.test", "https://maps.example.test/",
                             "https://maps.example.test/maps/api/staticmap",
                             "https://maps.example.test/maps/api/staticmap/"}) {
        SCOPED_TRACE(base);
        std::string a = GoogleApi::requestAddress(1, 2, base, "k");
        EXPECT_EQ(a.rfind("https://maps.example.test/maps/api/staticmap?center=1,2&", 0), 0u) << a;
    }
}

TEST(GoogleApiAddress, MapTypeNamesAreTheServicesNames) {
    EXPECT_STREQ(GoogleApi::mapTypeName(GoogleApi::mapType::roadmap), "roadmap");
    EXPECT_STREQ(GoogleApi::mapTypeName(GoogleApi::mapType::satellite), "satellite");
    EXPECT_STREQ(GoogleApi::mapTypeName(GoogleApi::mapType::hybrid), "hybrid");
    EXPECT_STREQ(GoogleApi::mapTypeName(GoogleApi::mapType::terrain), "terrain");
    EXPECT_EQ(static_cast<int>(GoogleApi::mapType::terrain), 3);
}

TEST(GoogleApiAddress, RedactionHidesOnlyTheKeysValue) {
    struct Case {
        const char* address;
        const char* shown;
    };
    const Case cases[] = {
        {"https://m/maps/api/staticmap?center=1,2&key=SECRET", "https://m/maps/api/staticmap?center=1,2&key=***"},
        {"https://m/x?key=SECRET&zoom=3", "https://m/x?key=***&zoom=3"},
        {"https://m/x?center=1&key=A&key=B", "https://m/x?center=1&key=***&key=***"},
        {"https://m/x?monkey=1&keys=2", "https://m/x?monkey=1&keys=2"},
        {"https://m/x?center=1,2", "https://m/x?center=1,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(GoogleApi::redacted(c.address), c.shown);
    }
}

// ------------------------------------------------------------ the picture

class MapTest : public MarketFixture {
protected:
    void startWith(std::vector<std::string> faults) {
        std::vector<std::string> args;
        for (auto& f : faults) args.insert(args.end(), {"--fault", f});
        standIn = std::make_unique<StandInService>(args);
        ASSERT_TRUE(standIn->running()) << standIn->startError();
        settings = std::make_unique<Settings>(mapSettings(standIn->url("")));
        engine.services().settings = settings.get();
        resetMapParameters(*settings, {420, 180});
        withMap = true;
        device.setLocation(52.52, 13.405);
        startScene(standIn->url("/markt"));
    }
    void TearDown() override { engine.services().settings = nullptr; }

    std::unique_ptr<StandInService> standIn;
    std::unique_ptr<Settings> settings;
};

TEST_F(MapTest, TheAnswerBringsTheMapAroundTheDeviceAtItsOwnSize) {
    startWith({});
    press();
    ASSERT_TRUE(settle());
    ASSERT_EQ(name->text(), "Korva Markt Berlin-Marzahn");
    ASSERT_TRUE(map->texture);
    EXPECT_EQ(map->texture->width(), 420);
    EXPECT_EQ(map->texture->height(), 180);
    // The schematic map is drawn, not blank: its pixels differ.
    EXPECT_NE(map->texture->pixel(0, 0), map->texture->pixel(210, 90));
    EXPECT_EQ(RectTransform::of(map->object()).sizeDelta(), glm::vec2(420.0f, 180.0f));
    EXPECT_NE(GoogleApi::url.find("center=52.52,13.405&"), std::string::npos);
    EXPECT_NE(GoogleApi::url.find(std::string("&key=") + kKey), std::string::npos);
}

TEST_F(MapTest, TheLogShowsTheAddressWithoutTheKey) {
    startWith({});
    press();
    ASSERT_TRUE(settle());
    std::string shown = GoogleApi::redacted(GoogleApi::url);
    EXPECT_TRUE(logged("Karte: " + shown));
    EXPECT_NE(shown.find("&key=***"), std::string::npos);
    EXPECT_FALSE(logged(kKey));
}

TEST_F(MapTest, AMapThatDoesNotComeLeavesTheMapEmptyAndSaysWhy) {
    for (const char* fault : {"status500:/maps", "garbage:/maps"}) {
        SCOPED_TRACE(fault);
        Log::clear();
        startWith({fault});
        press();
        ASSERT_TRUE(settle());
        EXPECT_EQ(name->text(), "Korva Markt Berlin-Marzahn");  // the lookup itself worked
        EXPECT_FALSE(map->texture);
        EXPECT_TRUE(logged("Karte nicht geladen"));
        EXPECT_FALSE(logged(kKey));
    }
}

TEST_F(MapTest, WhileShownTheMapKeepsTheLocationServiceOnAndFollowsThePosition) {
    device.setLocationEnabled(false);  // the lookup's own start never happens
    standIn = std::make_unique<StandInService>();
    ASSERT_TRUE(standIn->running()) << standIn->startError();
    withMap = true;
    startScene(standIn->url("/markt"));
    GoogleApi::lat = GoogleApi::lon = 7;
    runTo(now() + 6.0);
    EXPECT_EQ(device.locationStartCount(), 0);  // hidden: the map has no per-frame step
    viewObject->setActive(true);
    engine.step();
    engine.step();
    EXPECT_EQ(GoogleApi::lat, 0.0);  // no position while the service is off
    EXPECT_EQ(GoogleApi::lon, 0.0);
    device.setLocationEnabled(true);
    device.setLocation(51.34, 12.46);
    engine.step();
    EXPECT_EQ(device.locationStatus(), LocationStatus::Running);
    EXPECT_EQ(device.requestedAccuracy(), Device::kDefaultAccuracyMeters);
    EXPECT_EQ(GoogleApi::lat, 51.34);
    EXPECT_EQ(GoogleApi::lon, 12.46);
    EXPECT_EQ(GoogleApi::img.get(), map);
}

}  // namespace
}  // namespace korva::test
