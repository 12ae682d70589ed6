/*
 * Drives DesktopDevice through its public calls: location and network state taken from Settings,
 * permission requests answered through an installable prompt, and web addresses handed to an
 * external opener process. The location tests pass made-up seconds to tick(), so the start-up
 * delay needs no real waiting. The opener tests poll against the real clock, because a separate
 * process finishes in its own time, and they keep calling tick() so that the device notices the
 * exit. Their fixture gives them a temporary directory, a small recording script and an empty log.
 */
#include "platform/device/DesktopDevice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

Settings withLocation() { return Settings::fromJsonText(R"({"location": {"lat": 52.52, "lon": 13.405}})"); }

TEST(DesktopDeviceLocation, PositionFromSettingsAfterAStartUpDelay) {
    DesktopDevice device(withLocation(), {.opener = "xdg-open", .locationStartupSeconds = 0.5});
    device.requestPermission(Device::kLocationPermission);  // no prompt set: granted
    EXPECT_TRUE(device.locationEnabledByUser());
    EXPECT_EQ(device.locationStatus(), LocationStatus::Stopped);
    EXPECT_FALSE(device.lastLocation().has_value());

    // Sets the device's clock before the start, so the 0.5 s delay counts from 10.0: at 10.4 the
    // service is still initializing, at 10.5 it runs.
    device.tick(10.0);
    device.startLocation(5000.0f, 10.0f);
    EXPECT_EQ(device.locationStatus(), LocationStatus::Initializing);
    EXPECT_FALSE(device.lastLocation().has_value());
    device.tick(10.4);
    EXPECT_EQ(device.locationStatus(), LocationStatus::Initializing);
    device.startLocation();  // no effect while starting: the delay is not restarted
    device.tick(10.5);
    EXPECT_EQ(device.locationStatus(), LocationStatus::Running);

    auto fix = device.lastLocation();
    ASSERT_TRUE(fix.has_value());
    EXPECT_DOUBLE_EQ(fix->latitude, 52.52);
    EXPECT_DOUBLE_EQ(fix->longitude, 13.405);
    // The clock fed through tick() stands at 10.5 here, so a stamp above 1.0e9 cannot have been
    // taken from it.
    EXPECT_GT(fix->timestamp, 1.0e9);

    // Stopping also withdraws the position, although the settings still hold one.
    device.stopLocation();
    EXPECT_EQ(device.locationStatus(), LocationStatus::Stopped);
    EXPECT_FALSE(device.lastLocation().has_value());
}

TEST(DesktopDeviceLocation, WithoutAPositionInTheSettingsLocationIsOff) {
    DesktopDevice device{Settings{}};
    EXPECT_FALSE(device.locationEnabledByUser());
    // With no position to give, the start fails at once instead of passing through Initializing,
    // and the later tick, far beyond any start-up delay, does not revive it.
    device.startLocation();
    EXPECT_EQ(device.locationStatus(), LocationStatus::Failed);
    device.tick(100.0);
    EXPECT_EQ(device.locationStatus(), LocationStatus::Failed);
    EXPECT_FALSE(device.lastLocation().has_value());
}

TEST(DesktopDeviceNetwork, ReachabilityFromSettings) {
    EXPECT_EQ(DesktopDevice{Settings{}}.reachability(), Reachability::ViaLocalArea);
    DesktopDevice offline{Settings::fromJsonText(R"({"network": "unreachable"})")};
    EXPECT_EQ(offline.reachability(), Reachability::NotReachable);
}

TEST(DesktopDevicePermissions, GrantedAtOnceWithoutAPrompt) {
    DesktopDevice device{Settings{}};
    EXPECT_EQ(device.permission(Device::kStoragePermission), PermissionState::NotAsked);
    device.requestPermission(Device::kStoragePermission);
    EXPECT_EQ(device.permission(Device::kStoragePermission), PermissionState::Granted);
    // State is kept per permission name: granting storage leaves location unasked.
    EXPECT_EQ(device.permission(Device::kLocationPermission), PermissionState::NotAsked);
}

TEST(DesktopDevicePermissions, PromptAnswersLaterAndOnlyOnce) {
    DesktopDevice device{Settings{}};
    int prompts = 0;
    std::string asked;
    DesktopDevice::PermissionAnswer answer;
    // The prompt stores the callback instead of calling it, so the test decides when the user
    // "answers". Until then the request counts as open.
    device.setPermissionPrompt([&](const std::string& name, DesktopDevice::PermissionAnswer a) {
        ++prompts;
        asked = name;
        answer = std::move(a);
    });

    device.requestPermission(Device::kLocationPermission);
    device.requestPermission(Device::kLocationPermission);  // still open: no second dialog
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(asked, Device::kLocationPermission);
    EXPECT_EQ(device.permission(Device::kLocationPermission), PermissionState::NotAsked) << "request does not wait";

    answer(false);
    EXPECT_EQ(device.permission(Device::kLocationPermission), PermissionState::Denied);
    answer(true);  // a second answer to the same dialog counts for nothing
    EXPECT_EQ(device.permission(Device::kLocationPermission), PermissionState::Denied);

    // A refusal stands for the plain request; asking again is the caller's
    // explicit choice. A granted permission is asked neither way.
    device.requestPermission(Device::kLocationPermission);
    EXPECT_EQ(prompts, 1);
    // Unlike the plain request, this opens a new dialog after a refusal. The prompt then
    // overwrites `answer` with the new dialog's callback, which is why the next answer counts
    // although the first callback was already used up.
    device.askAgain(Device::kLocationPermission);
    EXPECT_EQ(prompts, 2);
    answer(true);
    EXPECT_EQ(device.permission(Device::kLocationPermission), PermissionState::Granted);
    device.requestPermission(Device::kLocationPermission);
    device.askAgain(Device::kLocationPermission);
    EXPECT_EQ(prompts, 2);
}

TEST(DesktopDevicePermissions, AnswerAfterTheDeviceIsGoneIsHarmless) {
    DesktopDevice::PermissionAnswer answer;
    {
        // The inner block ends the device's life while the callback, moved out to the outer
        // variable, lives on.
        DesktopDevice device{Settings{}};
        device.setPermissionPrompt(
            [&](const std::string&, DesktopDevice::PermissionAnswer a) { answer = std::move(a); });
        device.requestPermission(Device::kStoragePermission);
    }
    ASSERT_TRUE(answer);
    answer(true);  // must not touch the destroyed device (the sanitizer build checks)
}

// A stand-in opener that writes the argument it got into a file, so the test
// sees exactly what the opener was handed.
class DesktopOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Removing the
        // directory first clears what an earlier process with the same id may have left, such as
        // an old "arg" file that would be read as a result.
        dir_ = fs::temp_directory_path() / ("korva-opener-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        script_ = (dir_ / "opener.sh").string();
        // The script writes to "arg.tmp" and then renames it to "arg", so a reader finds either no
        // file or the whole argument. `printf '%s'` adds no newline and interprets nothing in the
        // text, which allows an exact comparison. The temporary stream closes at the end of this
        // statement, before the script is made executable and run; Linux refuses to execute a file
        // still open for writing.
        std::ofstream(script_) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (dir_ / "arg.tmp").string() << "\"\nmv \""
                               << (dir_ / "arg.tmp").string() << "\" \"" << (dir_ / "arg").string() << "\"\n";
        ::chmod(script_.c_str(), 0755);
        Log::setSink(nullptr);
        // The log is shared by the whole process, and one test below counts its lines exactly.
        Log::clear();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Bounded: the opener is a separate process that finishes on its own time.
    std::optional<std::string> waitForArgument() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // Opened anew in each round: a failed open means the script has not reached its rename
            // yet.
            std::ifstream in(dir_ / "arg");
            if (in) {
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    fs::path dir_;
    std::string script_;
};

TEST_F(DesktopOpenerTest, AddressReachesTheOpenerAsOneArgumentWithoutAShell) {
    DesktopDevice device(Settings{}, {.opener = script_});
    // Holds characters a shell would act on: `;` would end the command, `${IFS}` would expand to a
    // separator so that `touch` creates "pwned", and `$(id)` would be run. Both the unchanged text
    // and the missing file show that no shell read it.
    const std::string url = "https://example.org/a;touch${IFS}" + (dir_ / "pwned").string() + "&x=$(id)'\"";
    ASSERT_TRUE(device.openUrl(url));
    auto argument = waitForArgument();
    ASSERT_TRUE(argument.has_value()) << "opener did not run";
    EXPECT_EQ(*argument, url);
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_EQ(device.openedUrls(), std::vector<std::string>{url});

    // The finished opener is collected, not left behind as a zombie.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Seeing the argument only proves that the rename happened; the script may still be exiting.
    // Hence the loop ticks until the device has collected it.
    while (device.runningOpeners() > 0 && std::chrono::steady_clock::now() < deadline) {
        device.tick(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(device.runningOpeners(), 0u);
}

TEST_F(DesktopOpenerTest, AnOpenerThatGivesUpIsReportedWithItsAddress) {
    struct Case {
        int exitCode;
        bool reported;
    };
    // Both openers start, so openUrl() returns true for each. Only the exit code, seen later
    // during tick(), tells them apart: 3 calls the failure handler with the address, 0 does not.
    for (Case c : {Case{3, true}, Case{0, false}}) {
        SCOPED_TRACE(c.exitCode);
        const std::string opener = (dir_ / ("exit" + std::to_string(c.exitCode))).string();
        std::ofstream(opener) << "#!/bin/sh\nexit " << c.exitCode << "\n";
        ::chmod(opener.c_str(), 0755);
        DesktopDevice device(Settings{}, {.opener = opener});
        std::vector<std::string> failed;
        device.setOpenFailureHandler([&](const std::string& url) { failed.push_back(url); });
        ASSERT_TRUE(device.openUrl("https://example.org/seite"));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (device.runningOpeners() > 0 && std::chrono::steady_clock::now() < deadline) {
            device.tick(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(device.runningOpeners(), 0u);
        // No further tick is needed: once no opener counts as running, the handler must already
        // have been called.
        EXPECT_EQ(failed, c.reported ? std::vector<std::string>{"https://example.org/seite"} : std::vector<std::string>{});
    }
}

TEST_F(DesktopOpenerTest, RefusedSchemeNeverStartsTheOpener) {
    // The opener itself works, so the refusal can only come from the address.
    DesktopDevice device(Settings{}, {.opener = script_});
    EXPECT_FALSE(device.openUrl("file:///etc/passwd"));
    EXPECT_EQ(device.runningOpeners(), 0u);
    EXPECT_TRUE(device.openedUrls().empty());
}

TEST_F(DesktopOpenerTest, MissingOpenerIsAWarningAndNothingIsRecorded) {
    DesktopDevice device(Settings{}, {.opener = (dir_ / "no-such-opener").string()});
    std::vector<std::string> failed;
    device.setOpenFailureHandler([&](const std::string& url) { failed.push_back(url); });
    // A failed launch is known at once, unlike a bad exit code: the call returns false and the
    // handler has run before any tick.
    EXPECT_FALSE(device.openUrl("https://example.org/"));
    EXPECT_EQ(failed, std::vector<std::string>{"https://example.org/"});
    EXPECT_TRUE(device.openedUrls().empty());
    // Must stop the test on failure, since the next lines index the first entry.
    ASSERT_EQ(Log::all().size(), 1u);
    EXPECT_EQ(Log::all()[0].level, LogLevel::Warning);
    EXPECT_NE(Log::all()[0].text.find("could not start"), std::string::npos) << Log::all()[0].text;
}

}  // namespace
}  // namespace korva
