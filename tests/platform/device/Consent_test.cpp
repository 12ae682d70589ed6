// What both devices promise about consent: no position before the person
// said yes, and an answer that outlives the run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/device/DesktopDevice.h"
#include "platform/device/ScriptedDevice.h"
#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"
#include "platform/storage/Preferences.h"
#include "platform/storage/StorageTestSupport.h"

namespace korva {
namespace {

const std::string kLocation = Device::kLocationPermission;

Settings withLocation() { return Settings::fromJsonText(R"({"location": {"lat": 52.52, "lon": 13.405}})"); }

// A desktop device with a prompt the test answers, and its running service.
struct Desktop {
    // The order matters: store and prompt are in place before the service starts. With a start-up
    // time of 0, one tick of a second brings it to Running. The prompt only keeps the callback, so
    // the test decides when, or whether, the person answers. It captures `this`, so a Desktop must
    // stay where it was built, and `prefs`, when given, is declared before it to outlive it.
    explicit Desktop(Preferences* prefs) : device(withLocation(), {.opener = "true", .locationStartupSeconds = 0}) {
        device.rememberAnswersIn(prefs);
        device.setPermissionPrompt([this](const std::string&, DesktopDevice::PermissionAnswer a) {
            ++prompts;
            answer = std::move(a);
        });
        device.startLocation();
        device.tick(1.0);
    }
    DesktopDevice device;
    DesktopDevice::PermissionAnswer answer;
    // Tells a remembered answer, which leaves this at 0, from a question put again.
    int prompts = 0;
};

TEST(Consent, NoPositionFromEitherDeviceUntilLocationIsAllowed) {
    Log::setSink(nullptr);
    Desktop desktop(nullptr);
    ScriptedDevice scripted;
    scripted.setLocation(52.52, 13.405);
    scripted.startLocation();
    // Both services must be running first; otherwise a missing position could just mean that
    // nothing had started.
    ASSERT_EQ(desktop.device.locationStatus(), LocationStatus::Running);
    ASSERT_EQ(scripted.locationStatus(), LocationStatus::Running);

    // Unanswered: the service runs, yet nothing leaves the device layer.
    EXPECT_FALSE(desktop.device.lastLocation());
    EXPECT_FALSE(scripted.lastLocation());

    desktop.device.requestPermission(kLocation);
    ASSERT_TRUE(desktop.answer);
    desktop.answer(false);
    scripted.setPermission(kLocation, PermissionState::Denied);
    EXPECT_FALSE(desktop.device.lastLocation()) << "denied";
    EXPECT_FALSE(scripted.lastLocation()) << "denied";

    // A plain request does not repeat a question already answered, so changing a refusal goes
    // through askAgain, whose prompt hands over a fresh callback.
    desktop.device.askAgain(kLocation);
    desktop.answer(true);
    scripted.setPermission(kLocation, PermissionState::Granted);
    ASSERT_TRUE(desktop.device.lastLocation());
    ASSERT_TRUE(scripted.lastLocation());
    EXPECT_DOUBLE_EQ(desktop.device.lastLocation()->latitude, 52.52);
    EXPECT_DOUBLE_EQ(scripted.lastLocation()->longitude, 13.405);
}

TEST(Consent, AnswersSurviveARestartAndAreNotAskedAgain) {
    Log::setSink(nullptr);
    test::TempFolder folder;
    // A refusal has to last as well as a consent. Each answer has its own file, so the first pass
    // cannot supply the second one's result.
    for (bool granted : {false, true}) {
        SCOPED_TRACE(granted ? "granted" : "denied");
        const std::string file = folder / (granted ? "granted.db" : "denied.db");
        {
            // The inner scope destroys the device and then closes the store, so the second device
            // can learn the answer only from the file.
            auto prefs = Preferences::open(file);
            Desktop first(prefs.get());
            first.device.requestPermission(kLocation);
            ASSERT_EQ(first.prompts, 1);
            first.answer(granted);
        }
        auto prefs = Preferences::open(file);  // the next start
        Desktop second(prefs.get());
        const PermissionState expected = granted ? PermissionState::Granted : PermissionState::Denied;
        // Read before any request: the stored answer must already count at start-up.
        EXPECT_EQ(second.device.permission(kLocation), expected);
        second.device.requestPermission(kLocation);
        EXPECT_EQ(second.prompts, 0) << "the start-up question is not asked again";
        EXPECT_EQ(second.device.lastLocation().has_value(), granted);
        EXPECT_EQ(prefs->getString(Device::kAnswerKeyPrefix + kLocation),
                  granted ? Device::kAnswerGranted : Device::kAnswerDenied);
    }
}

TEST(Consent, ScriptedAnswersAreKeptTheSameWay) {
    Log::setSink(nullptr);
    test::TempFolder folder;
    const std::string file = folder / "prefs.db";
    {
        auto prefs = Preferences::open(file);
        ScriptedDevice first;
        first.rememberAnswersIn(prefs.get());
        // Both requests are answered Denied, then storage alone is changed to Granted. The file
        // must therefore hold the latest state of each permission separately: location Denied,
        // storage Granted.
        first.setRequestAnswer(PermissionState::Denied);
        first.requestPermission(kLocation);
        first.requestPermission(Device::kStoragePermission);
        first.setPermission(Device::kStoragePermission, PermissionState::Granted);  // changed in the settings
    }
    auto prefs = Preferences::open(file);
    ScriptedDevice second;  // would grant whatever it is asked
    second.rememberAnswersIn(prefs.get());
    EXPECT_EQ(second.permission(kLocation), PermissionState::Denied);
    EXPECT_EQ(second.permission(Device::kStoragePermission), PermissionState::Granted);
    // Since this device would grant a new question, a state that stays Denied shows that the
    // stored answer kept the request from being put.
    second.requestPermission(kLocation);
    EXPECT_EQ(second.permission(kLocation), PermissionState::Denied);
}

TEST(Consent, AnAnswerAfterTheDeviceIsGoneWritesNothing) {
    Log::setSink(nullptr);
    test::TempFolder folder;
    auto prefs = Preferences::open(folder / "prefs.db");
    // Declared outside the inner scope so that the callback outlives the device that issued it.
    DesktopDevice::PermissionAnswer late;
    {
        Desktop gone(prefs.get());
        gone.device.requestPermission(kLocation);
        late = std::move(gone.answer);
    }
    // Calling an empty std::function throws, so the test first makes sure the prompt really
    // delivered a callback.
    ASSERT_TRUE(late);
    late(true);
    // The store is still open here, so a late write would have been possible and would show up as
    // this key.
    EXPECT_FALSE(prefs->hasKey(Device::kAnswerKeyPrefix + kLocation));
}

}  // namespace
}  // namespace korva
