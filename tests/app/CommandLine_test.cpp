/*
 * Checks how CommandLine::parse turns camera and marker options into AppOptions, or a mistake into
 * a CommandLineError. The result is a variant, so each test asserts which alternative it holds
 * before reading from it.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace korva {
namespace {

TEST(CommandLineCamera, OptionsReachTheAppOptions) {
    auto parsed = CommandLine::parse({"--headless", "--camera", "/dev/video0", "--camera-loop", "--camera-fov", "72.5"});
    // The streamed message is evaluated only when the assertion fails, so std::get never asks a
    // successful result for its error.
    ASSERT_TRUE(std::holds_alternative<AppOptions>(parsed)) << std::get<CommandLineError>(parsed).message;
    const AppOptions& o = std::get<AppOptions>(parsed);
    EXPECT_EQ(o.camera, "/dev/video0");
    EXPECT_TRUE(o.cameraLoop);
    EXPECT_EQ(o.cameraFov, 72.5);

    // This assignment replaces the value that o refers to, so the checks from here on fetch the
    // options anew.
    parsed = CommandLine::parse({"--camera", "boden.avi", "--camera-calibration", "kamera.yml"});
    ASSERT_TRUE(std::holds_alternative<AppOptions>(parsed));
    EXPECT_EQ(std::get<AppOptions>(parsed).cameraCalibration, "kamera.yml");
    EXPECT_FALSE(std::get<AppOptions>(parsed).cameraLoop);

    parsed = CommandLine::parse({"--write-marker", "marker.png"});
    ASSERT_TRUE(std::holds_alternative<AppOptions>(parsed));
    EXPECT_EQ(std::get<AppOptions>(parsed).writeMarker, "marker.png");
    EXPECT_FALSE(std::get<AppOptions>(parsed).camera) << "without --camera the emulator runs";
}

TEST(CommandLineCamera, MistakesAreErrorsNamingTheOption) {
    // Each case pairs the arguments with a part of the message. For --camera-fov, "sechzig" is no
    // number, while "5" is one but is refused all the same.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--camera-loop"}, "need --camera"},
        {{"--camera-fov", "60"}, "need --camera"},
        {{"--camera", "a.avi", "--camera-fov", "sechzig"}, "--camera-fov"},
        {{"--camera", "a.avi", "--camera-fov", "5"}, "--camera-fov"},
        {{"--camera", "a.avi", "--camera-fov", "60", "--camera-calibration", "k.yml"}, "not both"},
        {{"--camera"}, "--camera needs a value"},
        {{"--write-marker"}, "--write-marker needs a value"},
    };
    for (const auto& [args, expected] : cases) {
        auto parsed = CommandLine::parse(args);
        ASSERT_TRUE(std::holds_alternative<CommandLineError>(parsed)) << args[0];
        EXPECT_NE(std::get<CommandLineError>(parsed).message.find(expected), std::string::npos)
            << std::get<CommandLineError>(parsed).message;
    }
}

}  // namespace
}  // namespace korva
