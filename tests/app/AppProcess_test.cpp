/*
 * Runs the built korva program as a child process and judges it from outside, by exit code,
 * stderr, log files and screenshots. Each test takes a fresh folder, which serves as the child's
 * working directory and holds its data, script and output. Most runs go through runKorva(), which
 * adds the script, a start scene and a shader cache folder; the window test builds its own command
 * line because the program has to start inside xvfb-run.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChildProcess.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kBinary = KORVA_BINARY_DIR "/korva";

// Emptied on each call, so a log or screenshot left by an earlier run cannot satisfy a check. Two
// calls with the same name would delete each other's files.
fs::path freshFolder(const std::string& name) {
    fs::path dir = fs::path(KORVA_BINARY_DIR) / "test-output" / "app-process" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A file that cannot be read gives an empty string, so a missing log shows up as a failed search
// for its text.
std::string readText(const fs::path& file) {
    auto bytes = korva::DataFolder::readFile(file.string());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The app with its data folder and script inside `dir`; relative output paths
// of the script land in `dir` too (the child runs there).
ChildResult runKorva(const fs::path& dir, std::vector<std::string> args, const std::string& script = "",
                     const std::map<std::string, std::optional<std::string>>& env = {}) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(fs::exists(kBinary)) << kBinary << " is missing: build the korva target before these tests";
    std::vector<std::string> argv = {kBinary};
    if (!script.empty()) {
        writeText(dir / "scenario.txt", script);
        argv.insert(argv.end(), {"--script", (dir / "scenario.txt").string()});
    }
    argv.insert(argv.end(), args.begin(), args.end());
    // These cases are about the program, not the app's own start-up path.
    if (std::find(args.begin(), args.end(), "--start-scene") == args.end())
        argv.insert(argv.end(), {"--start-scene", "Demo"});
    auto changes = env;
    // emplace() leaves an existing entry alone, so a caller can still pass its own cache folder in
    // `env`.
    changes.emplace("MESA_SHADER_CACHE_DIR", std::string(KORVA_BINARY_DIR "/mesa-cache"));
    return runChild(argv, dir, 60s, changes);
}

// One start of the program and its expected end. An empty script means no --script option, and an
// empty errPart matches any stderr, which leaves only the exit code to check.
struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    const char* settings;  // written to settings.json in the case's folder when set
    const char* script;
    int exitCode;
    const char* errPart;
};

// The cases pin down the exit codes: 2 when options, settings or the start scene are refused, 1
// when the script is malformed or an expectation fails, 0 when the script passes.
TEST(AppProcessTest, ExitCodesAndMessages) {
    const ExitCase cases[] = {
        {"unknown option", {"--headless", "--fast"}, nullptr, "", 2, "unknown option '--fast'"},
        {"size without height", {"--headless", "--size", "540"}, nullptr, "", 2, "--size wants WIDTHxHEIGHT"},
        {"option without value", {"--headless", "--log"}, nullptr, "", 2, "--log needs a value"},
        {"option followed by an option", {"--start-scene", "--headless"}, nullptr, "", 2, "--start-scene needs a value"},
        {"bad renderer", {"--headless", "--renderer", "vulkan"}, nullptr, "", 2, "gl or null"},
        {"malformed settings", {"--headless"}, "{\n  \"catalogueBaseUrl\": \"http://127.0.0.1:1\",\n  oops\n}\n", "",
         2, "line 3"},
        {"unknown start scene", {"--headless", "--start-scene", "99_Nirgendwo"}, nullptr, "", 2,
         "no scene named '99_Nirgendwo'"},
        {"failing expect", {"--headless"}, nullptr, "frames 1\nexpect scene Nirgendwo\n", 1,
         "line 2: expect scene Nirgendwo: current scene is Demo"},
        {"malformed script", {"--headless"}, nullptr, "frames 1\n\nwait 3\n", 1, "line 3: unknown command 'wait'"},
        {"passing script", {"--headless"}, nullptr, "frames 2\nexpect scene Demo\n", 0, ""},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the table names the folder ("exit-0" for the first case), so cases do
        // not share files.
        fs::path dir = freshFolder(std::string("exit-") + std::to_string(&c - cases));
        std::vector<std::string> args = {"--data", (dir / "data").string(), "--renderer", "null", "--size", "90x160"};
        if (c.settings) {
            writeText(dir / "settings.json", c.settings);
            args.insert(args.end(), {"--settings", (dir / "settings.json").string()});
        }
        // The case's arguments follow the common ones, so "--size 540" is refused although a valid
        // size came before it. runKorva() then appends "--start-scene Demo" where none is given,
        // so the bare "--log" is in fact followed by another option, not by the end of the line.
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildResult r = runKorva(dir, args, c.script);
        // A timeout ends the whole test, while a wrong code or message lets the remaining cases
        // run.
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    }
}

// Runs without --headless and with both display variables unset, so neither X11 nor Wayland is on
// offer even on a desktop machine.
TEST(AppProcessTest, WindowModeWithoutADisplayExitsWithAMessage) {
    fs::path dir = freshFolder("no-display");
    ChildResult r = runKorva(dir, {"--data", (dir / "data").string()}, "",
                             {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

TEST(AppProcessTest, HeadlessLogGoesToTheDataFolderOrTheNamedFile) {
    fs::path dir = freshFolder("log");
    ChildResult r = runKorva(dir, {"--headless", "--renderer", "null", "--data", (dir / "data").string()},
                             "frames 1\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readText(dir / "data" / "korva.log").find("App: start scene Demo"), std::string::npos);
    EXPECT_EQ(r.err.find("App: start scene"), std::string::npos) << "headless log lines belong in the file";

    // The second run keeps the data folder but names a log file that did not exist before, so the
    // line found there can only come from this run.
    r = runKorva(dir, {"--headless", "--renderer", "null", "--data", (dir / "data").string(), "--log",
                       (dir / "other.log").string()},
                 "frames 1\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readText(dir / "other.log").find("App: start scene Demo"), std::string::npos);
}

// The demo scene through the GL renderer: a PNG of the asked size, the right
// way up (sky in the upper part, wooden floor at the bottom).
TEST(AppProcessTest, HeadlessDemoScreenshotThroughGl) {
    // The test does not create "shots"; the screenshot command has to manage with a folder that is
    // not there yet.
    fs::path dir = freshFolder("gl-demo");
    ChildResult r = runKorva(dir, {"--headless", "--renderer", "gl", "--size", "540x960", "--data", (dir / "data").string()},
                             "frames 2\nscreenshot shots/demo.png\n");
    ASSERT_FALSE(r.timedOut);
    // Only this exit code together with this message counts as a machine without GL ES; any other
    // failure still fails the test.
    if (r.exitCode == 2 && r.err.find("renderer could not start") != std::string::npos)
        GTEST_SKIP() << "GL ES could not start on this machine: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto bytes = korva::DataFolder::readFile((dir / "shots" / "demo.png").string());
    ASSERT_TRUE(bytes) << "relative screenshot paths are relative to the current directory";
    auto image = korva::decodeImage(*bytes);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 540);
    ASSERT_EQ(image->height, 960);
    // Four bytes per pixel, rows from the top: (270, 150) in the 540 wide image starts at byte
    // (150 * 540 + 270) * 4 = 325080. The size checks above keep the index inside the data.
    auto pixel = [&](int x, int yFromTop) {
        const std::uint8_t* p = &image->rgba[static_cast<std::size_t>((yFromTop * image->width + x) * 4)];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto sky = pixel(270, 150);  // below the title bar
    EXPECT_GT(sky[2], sky[0]) << "the upper part should be the blue sky";
    EXPECT_GT(sky[2], 180);
    // Nine rows above the last one. Together with the sky sample this catches an image written
    // upside down.
    auto floor = pixel(270, 950);
    EXPECT_GT(floor[0], floor[2]) << "bottom row should be the wooden floor";
}

// The window build under a virtual X server, driven by a script: the real
// clock, the SDL window and its GL context, the default window size.
TEST(AppProcessTest, WindowRunsAScriptUnderXvfb) {
    const fs::path xvfbRun = "/usr/bin/xvfb-run";
    if (!fs::exists(xvfbRun)) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    fs::path dir = freshFolder("window");
    writeText(dir / "scenario.txt", "frames 3\nexpect scene Demo\npress Press_Demo\nexpect text Knopf \"Gedrückt!\"\n"
                                     "screenshot window.png\n");
    // The -a option lets xvfb-run pick a free display number, so parallel runs do not collide.
    // SDL_VIDEODRIVER is unset so that a driver chosen in the caller's environment does not
    // replace the real window.
    ChildResult r = runChild({xvfbRun.string(), "-a", kBinary, "--data", (dir / "data").string(), "--script",
                              (dir / "scenario.txt").string(), "--start-scene", "Demo"},
                             dir, 60s,
                             {{"SDL_VIDEODRIVER", std::nullopt},
                              {"MESA_SHADER_CACHE_DIR", std::string(KORVA_BINARY_DIR "/mesa-cache")}});
    ASSERT_FALSE(r.timedOut);
    if (r.exitCode == 2 && r.err.find("could not be opened") != std::string::npos)
        GTEST_SKIP() << "no window under Xvfb on this machine: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("App: start scene Demo (window, 540x960)"), std::string::npos) << "the window logs to stderr";
    auto bytes = korva::DataFolder::readFile((dir / "window.png").string());
    ASSERT_TRUE(bytes);
    auto size = korva::pictureSize(*bytes);
    ASSERT_TRUE(size);
    // No --size was passed, so this is the default window size.
    EXPECT_EQ(*size, std::make_pair(540, 960));
}

// Checks only the picture's dimensions, since the null renderer is used. Without --size a headless
// run gives 1080x1920, not the window's 540x960. The script has no "frames" command, so the
// screenshot must work as the first step.
TEST(AppProcessTest, HeadlessDefaultSizeIsPortraitFullHd) {
    fs::path dir = freshFolder("default-size");
    ChildResult r = runKorva(dir, {"--headless", "--renderer", "null", "--data", (dir / "data").string()},
                             "screenshot shot.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto bytes = korva::DataFolder::readFile((dir / "shot.png").string());
    ASSERT_TRUE(bytes);
    auto size = korva::pictureSize(*bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, std::make_pair(1080, 1920));
}

}  // namespace
