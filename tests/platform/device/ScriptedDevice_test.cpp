/*
 * Checks a device whose permissions, network and position are set by the test rather than found
 * out. The fixture gives each test a new device and an empty log, so counts start at zero.
 * Location depends on several pieces of state together: a position shows only when one is set, the
 * service is running and location is switched on. The tests change these one at a time and watch
 * the fix come and go.
 */
#include "platform/device/ScriptedDevice.h"

#include <gtest/gtest.h>

#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"

namespace korva {
namespace {

class ScriptedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
    }
    std::size_t warnings() const {
        std::size_t n = 0;
        // The comparison yields a bool, which adds 1 for a warning and 0 otherwise.
        for (const auto& line : Log::all()) n += line.level == LogLevel::Warning;
        return n;
    }
    ScriptedDevice device_;
};

TEST_F(ScriptedDeviceTest, UrlOpenerTakesOnlyHttpAndHttpsAndRecordsInOrder) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://www.example.org/datenschutz", true},
        {"http://127.0.0.1:8080/blog/", true},
        {"HTTPS://EXAMPLE.ORG/AGB", true},
        {"", false},
        {"ftp://example.org/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"example.org", false},
        {"https://", false},
        {"http:///path-without-host", false},
        {" https://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--new-window", false},
        {"httpx://example.org", false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // The log grows over the loop, so the difference is what counts: one new warning for a
        // refused address, none for an accepted one.
        std::size_t before = warnings();
        EXPECT_EQ(device_.openUrl(c.url), c.opens) << '"' << c.url << '"';
        EXPECT_EQ(warnings() - before, c.opens ? 0u : 1u) << '"' << c.url << '"';
        if (c.opens) expected.push_back(c.url);
    }
    // Addresses are kept as given, so the upper-case one must come back in upper case.
    EXPECT_EQ(device_.openedUrls(), expected);
}

TEST_F(ScriptedDeviceTest, RefusedAddressIsLoggedOnOneLine) {
    device_.openUrl("ftp://a\nb");
    auto lines = Log::all();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.find('\n'), std::string::npos);
    EXPECT_NE(lines[0].text.find("ftp://a?b"), std::string::npos) << lines[0].text;
}

TEST_F(ScriptedDeviceTest, PermissionsFollowTheScriptAndUnaskedOnesAreGrantedOnRequest) {
    const std::string storage = Device::kStoragePermission;
    const std::string location = Device::kLocationPermission;
    EXPECT_EQ(device_.permission(storage), PermissionState::NotAsked);

    device_.requestPermission(storage);
    EXPECT_EQ(device_.permission(storage), PermissionState::Granted);
    EXPECT_EQ(device_.requestCount(storage), 1);

    // The script decided before the app asked: the request keeps that answer.
    device_.setPermission(location, PermissionState::Denied);
    device_.requestPermission(location);
    EXPECT_EQ(device_.permission(location), PermissionState::Denied);
    device_.setPermission(location, PermissionState::Granted);
    EXPECT_EQ(device_.permission(location), PermissionState::Granted);

    // The preset answer takes effect only when a permission is requested: storage becomes Denied,
    // while location, never requested here, stays NotAsked.
    ScriptedDevice refusing;
    refusing.setRequestAnswer(PermissionState::Denied);
    refusing.requestPermission(storage);
    EXPECT_EQ(refusing.permission(storage), PermissionState::Denied);
    EXPECT_EQ(refusing.permission(location), PermissionState::NotAsked);
}

TEST_F(ScriptedDeviceTest, NetworkControl) {
    EXPECT_EQ(device_.reachability(), Reachability::ViaLocalArea);
    device_.setNetwork(false);
    EXPECT_EQ(device_.reachability(), Reachability::NotReachable);
    device_.setReachability(Reachability::ViaCarrier);
    EXPECT_EQ(device_.reachability(), Reachability::ViaCarrier);
    // Switching the network on always gives the local area; the carrier setting from before is not
    // brought back.
    device_.setNetwork(true);
    EXPECT_EQ(device_.reachability(), Reachability::ViaLocalArea);
}

TEST_F(ScriptedDeviceTest, NoPositionUntilSetAndOnlyWhileTheServiceRuns) {
    device_.setPermission(Device::kLocationPermission, PermissionState::Granted);
    EXPECT_TRUE(device_.locationEnabledByUser());
    EXPECT_EQ(device_.locationStatus(), LocationStatus::Stopped);
    // The position is stored now but held back until the service runs, so it need not be set again
    // after the start.
    device_.setLocation(52.5, 13.4);
    EXPECT_FALSE(device_.lastLocation().has_value()) << "service not started";

    device_.startLocation(5000.0f, 10.0f);
    // Running at once, with no tick or delay in between, unlike the desktop device.
    EXPECT_EQ(device_.locationStatus(), LocationStatus::Running);
    EXPECT_EQ(device_.requestedAccuracy(), 5000.0f);
    auto fix = device_.lastLocation();
    ASSERT_TRUE(fix.has_value());
    EXPECT_DOUBLE_EQ(fix->latitude, 52.5);
    EXPECT_DOUBLE_EQ(fix->longitude, 13.4);
    EXPECT_GT(fix->timestamp, 1.0e9) << "a fix carries a real time stamp";

    // Takes away the position but leaves the service running, which is why the fix set next shows
    // without another start.
    device_.clearLocation();
    EXPECT_FALSE(device_.lastLocation().has_value());
    // A fix passed whole keeps its own stamp, here 99.0, whereas setLocation() supplied a real
    // one.
    device_.setLocationFix({1, 2, 3, 4.0f, 99.0});
    EXPECT_DOUBLE_EQ(device_.lastLocation()->timestamp, 99.0);

    device_.stopLocation();
    EXPECT_EQ(device_.locationStatus(), LocationStatus::Stopped);
    EXPECT_FALSE(device_.lastLocation().has_value());
}

TEST_F(ScriptedDeviceTest, StartingHasNoEffectWhileStartingOrRunning) {
    device_.setLocationStatus(LocationStatus::Initializing);
    device_.startLocation();
    EXPECT_EQ(device_.locationStatus(), LocationStatus::Initializing) << "the script holds it initialising";
    // Only starts that take effect are counted, so a call ignored while initializing leaves 0.
    EXPECT_EQ(device_.locationStartCount(), 0);

    device_.setLocationStatus(LocationStatus::Stopped);
    device_.startLocation();
    device_.startLocation(5000.0f, 10.0f);
    EXPECT_EQ(device_.locationStartCount(), 1);
    // The second call was ignored together with its arguments: the accuracy is still the default
    // of the first, not 5000.
    EXPECT_EQ(device_.requestedAccuracy(), Device::kDefaultAccuracyMeters);
}

TEST_F(ScriptedDeviceTest, StartWithLocationSwitchedOffFails) {
    device_.setPermission(Device::kLocationPermission, PermissionState::Granted);
    device_.setLocation(1, 2);
    device_.setLocationEnabled(false);
    device_.startLocation();
    EXPECT_EQ(device_.locationStatus(), LocationStatus::Failed);
    EXPECT_FALSE(device_.lastLocation().has_value());

    device_.setLocationEnabled(true);
    device_.startLocation();  // a failed service may be started again
    EXPECT_EQ(device_.locationStatus(), LocationStatus::Running);
    // The position set before the failed start has survived it.
    EXPECT_TRUE(device_.lastLocation().has_value());
    device_.setLocationEnabled(false);
    EXPECT_FALSE(device_.lastLocation().has_value()) << "switched off while running";
}

TEST_F(ScriptedDeviceTest, SettingsGiveNetworkAndPosition) {
    device_.setPermission(Device::kLocationPermission, PermissionState::Granted);
    // Settings supply the position but do not start the service; the fix needs the start below.
    device_.applySettings(Settings::fromJsonText(R"({"network": "unreachable", "location": {"lat": 48, "lon": 11}})"));
    EXPECT_EQ(device_.reachability(), Reachability::NotReachable);
    device_.startLocation();
    ASSERT_TRUE(device_.lastLocation().has_value());
    EXPECT_DOUBLE_EQ(device_.lastLocation()->latitude, 48.0);

    // Empty settings replace the earlier ones instead of adding to them: the network returns to
    // its default and the position goes, although the service was not stopped.
    device_.applySettings(Settings{});
    EXPECT_EQ(device_.reachability(), Reachability::ViaLocalArea);
    EXPECT_FALSE(device_.lastLocation().has_value());
}

}  // namespace
}  // namespace korva
