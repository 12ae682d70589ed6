/*
 * Runs small text scripts against the real headless app and checks what ScenarioRunner did with
 * them. The fixture starts an App with the null renderer and a virtual clock, registers small test
 * scenes, and hands each script to a new runner on the same engine. Results are read from the
 * outcome's failures, the frame count, the log and dumped files. The scripts number their lines
 * from 1, and the expected failures quote those numbers, so adding a script line shifts the
 * expectations after it. Scenes are loaded by name and appear with the next frame, which is why
 * many scripts begin with "frames 1".
 */
#include "app/ScenarioRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/App.h"
#include "platform/device/ScriptedDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/gfx/Camera.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/QuadCollider.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "platform/storage/Preferences.h"
#include "scenes/DemoScene.h"

using namespace korva;
namespace fs = std::filesystem;

namespace {

// Switches to "B" after 1.5 s of engine time.
class LateSwitch : public Component {
public:
    // The wait counts engine time. Under the virtual clock, which advances 1/60 s a frame, 1.5 s
    // are 90 frames and cost no real waiting.
    void Start() override { startRoutine(run()); }
    Routine run() {
        co_await Seconds{1.5};
        engine().loadScene("B");
    }
};

// Logs "Daten geladen" once, two seconds in.
class LateLog : public Component {
public:
    void Start() override { startRoutine(run()); }
    Routine run() {
        co_await Seconds{2.0};
        Log::info("Daten geladen");
    }
};

// Notes how many fingers touch in each frame.
class TouchCounter : public Component {
public:
    // The scene factory creates the component, so a test has no handle on it and passes its vector
    // through this static. Null switches the recording off; a test must set it back to null before
    // its vector goes away.
    static inline std::vector<int>* counts = nullptr;
    void Update() override {
        if (counts) counts->push_back(engine().input()->touchCount());
    }
};

// Notes every touch of finger 0 it sees, one entry a frame.
class TouchRecorder : public Component {
public:
    // Set and cleared by the test in the same way as the counter's pointer, since the vector is a
    // local of the test.
    static inline std::vector<Touch>* seen = nullptr;
    void Update() override {
        // Other fingers are skipped, so a test can touch with finger 3 without disturbing the
        // recorded sequence.
        for (const Touch& t : engine().input()->touches())
            if (t.fingerId == 0 && seen) seen->push_back(t);
    }
};

// Empties the folder before use, so a file found there afterwards was written by this run.
fs::path freshFolder(const std::string& name) {
    fs::path dir = fs::path(KORVA_BINARY_DIR) / "test-output" / "app" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The real headless app with the null renderer and a few test scenes.
class ScenarioRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();  // the ring is process-wide; lines of earlier tests must not count
        // Named after the running test, so tests do not find each other's data or dumps.
        dir = freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        AppOptions options;
        options.mode = RunMode::Headless;
        options.dataDir = dir / "data";
        options.renderer = RendererKind::Null;
        options.size = glm::ivec2{360, 640};
        options.startScene = "Demo";
        app = std::make_unique<App>(options);
        auto error = app->start();
        // start returns an empty optional on success and otherwise the reason, which the failure
        // message prints.
        ASSERT_FALSE(error) << *error;
        Engine& engine = app->engine();
        // The scenes need the engine, which is taken from the app once it has started. Registering
        // does not load them; the app stays in Demo until a test asks for another.
        engine.registerScene("A", [](Scene& s) { s.create("switcher")->addComponent<LateSwitch>(); });
        engine.registerScene("B", [](Scene& s) { s.create("logger")->addComponent<LateLog>(); });
        engine.registerScene("Touches", [](Scene& s) {
            s.create("recorder")->addComponent<TouchRecorder>();
            s.create("counter")->addComponent<TouchCounter>();
        });
        // Two roots, a child with an offset and a scale, and an inactive grandchild: the values
        // differ so that the dump can show local against world data.
        engine.registerScene("Tree", [](Scene& s) {
            SceneObject* root = s.create("Root");
            root->setTag("Wurzel");
            root->transform().setLocalPosition({1, 2, 3});
            SceneObject* child = s.create("Kind", root);
            child->transform().setLocalPosition({0, 1, 0});
            child->transform().setLocalScale({2, 2, 2});
            child->addComponent<BoxCollider>();
            SceneObject* hidden = s.create("Versteckt", child);
            hidden->setActive(false);
            s.create("Zweite Wurzel");
        });
    }
    void TearDown() override { app.reset(); }

    // Each call makes a new runner, so nothing a runner remembers, such as log lines already
    // consumed, carries over to the next call. The engine, its frame count and the log do carry
    // over.
    ScenarioOutcome run(const std::string& script) {
        ScenarioRunner runner = app->makeRunner();
        return runner.run(script);
    }

    fs::path dir;
    std::unique_ptr<App> app;
};

TEST_F(ScenarioRunnerTest, FailedExpectsNameTheirLinesAndTheRunGoesOn) {
    ScenarioOutcome outcome = run(
        "frames 1\n"
        "expect scene 03_Home\n"
        "expect scene Demo\n"
        "expect log \"kommt nie vor\"\n"
        "expect active Schachbrett true\n"
        "expect active Schachbrett false\n"
        "expect active Gibtsnicht true\n");
    EXPECT_EQ(outcome.exitCode(), 1);
    ASSERT_EQ(outcome.failures.size(), 4u);
    EXPECT_EQ(outcome.failures[0], "line 2: expect scene 03_Home: current scene is Demo");
    EXPECT_EQ(outcome.failures[1], "line 4: expect log \"kommt nie vor\": no log line contains it");
    EXPECT_EQ(outcome.failures[2], "line 6: expect active Schachbrett false: 'Schachbrett' is active");
    // rfind with position 0 tests for a prefix. The rest of the message is left open here and
    // printed if the test fails.
    EXPECT_EQ(outcome.failures[3].rfind("line 7: expect active Gibtsnicht true: no object named 'Gibtsnicht'", 0), 0u)
        << outcome.failures[3];
}

TEST_F(ScenarioRunnerTest, AParseErrorRunsNothing) {
    ScenarioOutcome outcome = run("frames 5\nfrobnicate\n");
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0], "line 2: unknown command 'frobnicate'");
    EXPECT_EQ(app->engine().clock().frameCount(), 0u);
}

TEST_F(ScenarioRunnerTest, FramesAndSecondsRunOnTheVirtualClock) {
    const auto started = std::chrono::steady_clock::now();
    ScenarioOutcome outcome = run("frames 10\nseconds 0.5\nseconds 2\n");
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(outcome.exitCode(), 0);
    // At 60 frames a second, 0.5 s are 30 frames and 2 s are 120; with the 10 counted ones that
    // makes 160 frames, or about 2.667 s of engine time.
    EXPECT_EQ(app->engine().clock().frameCount(), 10u + 30u + 120u);
    EXPECT_NEAR(app->engine().clock().time(), 160.0 / 60.0, 1e-9);
    // 2.67 s of app time must not have cost real seconds of waiting.
    EXPECT_LT(real, 2.0);
}

TEST_F(ScenarioRunnerTest, UntilSceneWaitsForTheSwitchAndTimesOutInRealTime) {
    app->engine().loadScene("A");
    ScenarioOutcome outcome = run("until scene B timeout 10\nexpect scene B\n");
    EXPECT_EQ(outcome.exitCode(), 0) << (outcome.failures.empty() ? "" : outcome.failures[0]);
    // Started in frame 1, due 1.5 s (90 frames) later in frame 91; the switch
    // takes effect at the start of frame 92.
    EXPECT_EQ(app->engine().clock().frameCount(), 92u);

    const auto started = std::chrono::steady_clock::now();
    // The timeout of an until runs on the real clock although the frames are virtual. The second
    // line would fail as well if it were reached, so a single failure proves that the run ended at
    // the first.
    outcome = run("until scene Nirgendwo timeout 0.3\nexpect scene Nirgendwo\n");
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(outcome.failures.size(), 1u) << "a timed-out until must end the run";
    EXPECT_EQ(outcome.failures[0],
              "line 1: until scene Nirgendwo timeout 0.3: not reached within 0.3 s (still in scene 'B')");
    // The lower bound shows that the wait was not cut short; the upper one is generous so that a
    // slow machine does not fail the test.
    EXPECT_GE(real, 0.3);
    EXPECT_LT(real, 5.0);
}

TEST_F(ScenarioRunnerTest, UntilLogConsumesTheLineItFound) {
    app->engine().loadScene("B");
    ScenarioOutcome outcome = run(
        "until log Daten geladen timeout 10\n"
        "expect log \"Daten geladen\"\n");
    EXPECT_EQ(outcome.exitCode(), 0) << (outcome.failures.empty() ? "" : outcome.failures[0]);
    EXPECT_EQ(app->engine().clock().frameCount(), 121u);  // started in frame 1, +120 frames

    // The line came once; a second wait on the same runner must not pass on it.
    ScenarioRunner runner = app->makeRunner();
    outcome = runner.run("until log Daten geladen timeout 10\nuntil log \"Daten geladen\" timeout 0.2\n");
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].rfind("line 2: until log \"Daten geladen\" timeout 0.2: not reached within 0.2 s", 0),
              0u)
        << outcome.failures[0];
}

TEST_F(ScenarioRunnerTest, TapsTouchesAndDragsArriveAsFramesOfTouches) {
    std::vector<Touch> seen;
    TouchRecorder::seen = &seen;
    app->engine().loadScene("Touches");
    ScenarioOutcome outcome = run(
        "frames 1\n"
        "tap 10 20\n"
        "frames 2\n"
        "drag 0 0 100 50 4\n"
        "frames 1\n"
        "touch down 3 5 5\n"
        "touch up 3 5 5\n");
    // seen is a local vector, so the static pointer is cleared as soon as the script has run.
    TouchRecorder::seen = nullptr;
    EXPECT_EQ(outcome.exitCode(), 0);
    // The tap gives two entries, began and ended. The drag gives six: began, four moves and ended.
    // Finger 3 is not recorded, which leaves 8.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0].phase, TouchPhase::Began);
    EXPECT_EQ(seen[0].position, glm::vec2(10, 20));
    EXPECT_EQ(seen[1].phase, TouchPhase::Ended);
    EXPECT_EQ(seen[2].phase, TouchPhase::Began);
    EXPECT_EQ(seen[2].position, glm::vec2(0, 0));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(seen[2 + i].phase, TouchPhase::Moved) << i;
        // The drag covers (100, 50) in 4 equal steps of (25, 12.5), so the second move is at (50,
        // 25) and the fourth at the end point.
        EXPECT_EQ(seen[2 + i].position, glm::vec2(25.0f * i, 12.5f * i)) << i;
    }
    EXPECT_EQ(seen[7].phase, TouchPhase::Ended);
    EXPECT_EQ(seen[7].position, glm::vec2(100, 50));
}

// Six fingers down in one frame and up in the next: one line each would put
// them down one frame apart and pass through five (and every other count).
TEST_F(ScenarioRunnerTest, ABatchPutsAllItsTouchesIntoOneFrame) {
    std::vector<int> counts;
    app->engine().loadScene("Touches");
    // Runs before counts is connected, so the scene's first frame, without touches, adds no entry.
    run("frames 1\n");
    TouchCounter::counts = &counts;
    std::string script = "batch\n";
    // The fingers stand 40 pixels apart, from x = 0 to x = 200, which keeps them inside the 360
    // pixel wide screen.
    for (int i = 0; i < 6; ++i) script += "touch down " + std::to_string(i) + " " + std::to_string(40 * i) + " 300\n";
    script += "end\nbatch\n";
    for (int i = 0; i < 6; ++i) script += "touch up " + std::to_string(i) + " " + std::to_string(40 * i) + " 300\n";
    script += "end\nframes 1\n";
    ScenarioOutcome outcome = run(script);
    TouchCounter::counts = nullptr;
    EXPECT_EQ(outcome.exitCode(), 0);
    // Each batch runs one frame and the closing command one more, hence three entries. Fingers
    // that lift still count in the frame in which they end, so the second entry is 6 and the third
    // 0.
    EXPECT_EQ(counts, (std::vector<int>{6, 6, 0})) << "down, lifting (ended), gone";
}

TEST_F(ScenarioRunnerTest, TapOnTheBoardReachesItsColliderAndBesideItDoesNot) {
    ASSERT_TRUE(run("frames 1").failures.empty());
    Scene& scene = app->engine().scene();
    Camera* camera = Camera::main(scene);
    ASSERT_NE(camera, nullptr);
    auto* collider = scene.find("Schachbrett")->getComponent<Collider>();
    // Projects the collider's centre to screen pixels, so the tap follows the board if the camera
    // or the scene is changed. The optional is checked before the script uses it.
    auto point = camera->worldToScreenPoint(collider->worldCenter(), app->engine().screenSize());
    ASSERT_TRUE(point);

    std::ostringstream script;
    // The tap that misses must come first. The log keeps its lines, so after a hit the expect that
    // belongs to the miss would find the board's line and pass wrongly.
    script << "tap 2 2\nexpect log \"" << DemoScene::kPressedLog << "\"\n"
           << "tap " << point->x << ' ' << point->y << "\nexpect log \"" << DemoScene::kPressedLog << "\"\n";
    ScenarioOutcome outcome = run(script.str());
    ASSERT_EQ(outcome.failures.size(), 1u) << "the corner tap must miss, the centre tap must hit";
    EXPECT_EQ(outcome.failures[0].rfind("line 2:", 0), 0u) << outcome.failures[0];
}

TEST_F(ScenarioRunnerTest, DumpTreeListsEveryObjectWithItsState) {
    app->engine().loadScene("Tree");
    // The folder "sub" does not exist yet; the dump has to create it.
    fs::path file = dir / "sub" / "tree.json";
    ScenarioOutcome outcome = run("frames 1\ndump tree " + file.string() + "\n");
    ASSERT_EQ(outcome.exitCode(), 0) << outcome.failures[0];
    auto json = nlohmann::json::parse(readText(file));
    EXPECT_EQ(json["scene"], "Tree");
    const auto& objects = json["objects"];
    ASSERT_EQ(objects.size(), 4u);
    std::vector<std::string> paths;
    for (const auto& o : objects) paths.push_back(o["path"]);
    // Parents come before their children and a root's whole branch before the next root. The
    // inactive object is listed too.
    EXPECT_EQ(paths, (std::vector<std::string>{"Root", "Root/Kind", "Root/Kind/Versteckt", "Zweite Wurzel"}));

    EXPECT_EQ(objects[0]["tag"], "Wurzel");
    const auto& kind = objects[1];
    EXPECT_EQ(kind["name"], "Kind");
    EXPECT_EQ(kind["localPosition"], nlohmann::json({0.0, 1.0, 0.0}));
    // Root stands at (1, 2, 3) without rotation or scale of its own, so the child's offset (0, 1,
    // 0) puts it at (1, 3, 3).
    EXPECT_EQ(kind["position"], nlohmann::json({1.0, 3.0, 3.0}));
    EXPECT_EQ(kind["lossyScale"], nlohmann::json({2.0, 2.0, 2.0}));
    // The quaternion is written as x, y, z, w, so no rotation has its 1 at the end.
    EXPECT_EQ(kind["localRotation"], nlohmann::json({0.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(kind["components"], nlohmann::json({"BoxCollider"}));
    const auto& hidden = objects[2];
    EXPECT_EQ(hidden["activeSelf"], false);
    EXPECT_EQ(hidden["activeInHierarchy"], false);
    EXPECT_EQ(kind["activeInHierarchy"], true);
}

TEST_F(ScenarioRunnerTest, PreferencesFilesAndDeviceControls) {
    Services& services = app->engine().services();
    services.prefs->setInt("Fav_Anzahl", 2);
    services.prefs->setString("aktTitle", "Solvara Eiche Caucasus");
    ASSERT_TRUE(DataFolder::createFolder(app->dataFolder() + "/KORVA_Pictures"));
    ASSERT_TRUE(DataFolder::writeFileAtomic(app->dataFolder() + "/KORVA_Pictures/a.jpg", std::string_view("x")));
    fs::path prefsFile = dir / "prefs.json", filesFile = dir / "files.json", urlsFile = dir / "urls.json";
    // Opened before the script starts, so that the dump of URLs has exactly one entry to show.
    services.device->openUrl("https://example.org/agb");

    ScenarioOutcome outcome = run(
        "expect pref Fav_Anzahl 2\n"
        "expect pref aktTitle Solvara Eiche Caucasus\n"
        "expect pref Gibtsnicht 0\n"
        "expect pref Fav_Anzahl 3\n"
        "expect file KORVA_Pictures/a.jpg exists\n"
        "expect file KORVA_Pictures/b.jpg missing\n"
        "expect file KORVA_Pictures/a.jpg missing\n"
        "dump prefs " + prefsFile.string() + "\n"
        "dump files " + filesFile.string() + "\n"
        "dump urls " + urlsFile.string() + "\n"
        "permission android.permission.ACCESS_FINE_LOCATION deny\n"
        "network off\n"
        "location set 52.5 13.4\n");
    ASSERT_EQ(outcome.failures.size(), 2u);
    EXPECT_EQ(outcome.failures[0], "line 4: expect pref Fav_Anzahl 3: preference 'Fav_Anzahl' is '2'");
    EXPECT_EQ(outcome.failures[1].rfind("line 7: expect file KORVA_Pictures/a.jpg missing: KORVA_Pictures/a.jpg exists", 0), 0u)
        << outcome.failures[1];

    auto prefs = nlohmann::json::parse(readText(prefsFile));
    EXPECT_EQ(prefs, nlohmann::json({{"Fav_Anzahl", 2}, {"aktTitle", "Solvara Eiche Caucasus"}}));
    bool listed = false;
    // Searches the list for the one path, so other files in the data folder and their order do not
    // matter.
    for (const auto& f : nlohmann::json::parse(readText(filesFile))) listed = listed || f["path"] == "KORVA_Pictures/a.jpg";
    EXPECT_TRUE(listed);
    EXPECT_EQ(nlohmann::json::parse(readText(urlsFile)), nlohmann::json({"https://example.org/agb"}));

    Device& device = *services.device;
    EXPECT_EQ(device.permission(Device::kLocationPermission), PermissionState::Denied);
    EXPECT_EQ(device.reachability(), Reachability::NotReachable);
    device.startLocation();
    // Ticks the device by hand, so that the missing position is due to the refusal and not to a
    // device that had no chance to run.
    for (int i = 0; i < 5; ++i) device.tick(i);
    EXPECT_FALSE(device.lastLocation()) << "no position while location is refused";
    // The coordinates were set by the first script while permission was denied. They come through
    // once it is granted, without being set again.
    ASSERT_TRUE(run("permission android.permission.ACCESS_FINE_LOCATION grant\n").failures.empty());
    auto fix = device.lastLocation();
    ASSERT_TRUE(fix);
    EXPECT_DOUBLE_EQ(fix->latitude, 52.5);
    EXPECT_DOUBLE_EQ(fix->longitude, 13.4);
    EXPECT_TRUE(run("location off\nnetwork on\n").failures.empty());
    // The user's location switch is separate from the permission, which is still granted at this
    // point.
    EXPECT_FALSE(device.locationEnabledByUser());
    EXPECT_EQ(device.reachability(), Reachability::ViaLocalArea);
}

TEST_F(ScenarioRunnerTest, ArCommandsGoToTheRegisteredTableAndFailClearlyWithoutOne) {
    ScenarioOutcome outcome = run("frames 1\nar floor seen\nframes 1\n");
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0], "line 2: ar floor seen: no module has registered the 'ar' commands in this build");
    EXPECT_EQ(app->engine().clock().frameCount(), 1u) << "the run must stop at the failed line";

    std::vector<std::vector<std::string>> calls;
    ScenarioRunner runner = app->makeRunner();
    // The handler gets the words after "ar", split at the spaces. It returns nullopt for success
    // or a reason, which the runner puts behind the line number and the command's text. The
    // command is added to this runner, not to those that run() makes.
    runner.addCommand("ar", [&](const std::vector<std::string>& words) -> std::optional<std::string> {
        calls.push_back(words);
        if (words[0] == "camera") return "camera pose refused";
        return std::nullopt;
    });
    outcome = runner.run("ar status tracked normal\nar floor lost\nar camera 0 1.4 0 90 -30\n");
    // The refusal sits on the last line, so the two commands before it show that accepted ones go
    // through to the handler as well.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"status", "tracked", "normal"}));
    EXPECT_EQ(calls[2], (std::vector<std::string>{"camera", "0", "1.4", "0", "90", "-30"}));
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0], "line 3: ar camera 0 1.4 0 90 -30: camera pose refused");
}

TEST_F(ScenarioRunnerTest, ScreenshotWritesAPngOfTheScreenSize) {
    fs::path file = dir / "shots" / "demo.png";
    ScenarioOutcome outcome = run("screenshot " + file.string() + "\n");
    ASSERT_EQ(outcome.exitCode(), 0) << outcome.failures[0];
    auto bytes = DataFolder::readFile(file.string());
    ASSERT_TRUE(bytes);
    auto image = decodeImage(*bytes);
    ASSERT_TRUE(image);
    // The null renderer draws nothing to compare, so the test checks that the file decodes and has
    // the 360 x 640 pixels the app was started with.
    EXPECT_EQ(image->width, 360);
    EXPECT_EQ(image->height, 640);
}

}  // namespace

namespace {

// Logs "gedrückt: NAME" when its collider is pressed.
class PressLogger : public Cloneable<PressLogger> {
public:
    // Includes the object's own name, so the log tells which collider got the press and not just
    // that one did.
    void OnMouseDown() override { Log::info("gedrückt: " + object().name()); }
};

SceneObject* uiBox(Scene& s, SceneObject* canvas, const std::string& name, glm::vec2 anchor, float size) {
    SceneObject* o = s.create(name, canvas);
    RectTransform& r = RectTransform::of(*o);
    r.setAnchors(anchor);
    r.setSizeDelta({size, size});
    r.setAnchoredPosition({0, 0});
    // The image is what makes the box take a press: a plain one without a button can then cover
    // others, as "Deckel" does.
    o->addComponent<Image>();
    return o;
}

void addButton(SceneObject* o, const std::string& handler) {
    std::string name = o->name();
    // The listener is registered under the handler's name, by which the press command can find it
    // too. The lambda keeps its own copy of the object's name.
    o->addComponent<Button>()->onClick.addListener(handler, [name] { Log::info("geklickt: " + name); });
}

SceneObject* target(Scene& s, const std::string& name, glm::vec3 at, SceneObject* parent = nullptr) {
    SceneObject* o = s.create(name, parent);
    o->transform().setLocalPosition(at);
    // A quad 0.3 wide and high, small enough at 5 m that the targets in the scene below do not
    // overlap.
    o->addComponent<QuadCollider>()->size = {0.3f, 0.3f};
    o->addComponent<PressLogger>();
    return o;
}

// A camera at the origin looking along +z at colliders 5 m away, and a
// canvas with buttons in the right half of the screen, one of them covered,
// one inactive, and a screen over the lower left quarter.
void buildPressScene(Scene& s) {
    s.create("Kamera")->addComponent<Camera>();
    target(s, "Frei", {0.8f, 0.0f, 5.0f});
    target(s, "Ziel", {0.0f, 0.8f, 5.0f});
    SceneObject* wand = s.create("Wand");
    wand->transform().setLocalPosition({0.0f, 0.8f, 4.0f});
    // The wall spans y 0.5 to 1.1 around z = 4. The ray to "Ziel" at height 0.8 and distance 5
    // passes z = 4 at height 0.8 * 4 / 5 = 0.64, so it meets the wall first.
    wand->addComponent<BoxCollider>()->size = {0.6f, 0.6f, 0.1f};
    target(s, "Unterm Schirm", {-0.8f, -0.8f, 5.0f});
    SceneObject* eltern = s.create("Eltern");
    // "Eltern" has no collider itself, so pressing it by name must go down to this child. The
    // parent stays at the origin, which makes the local position the world position as well.
    target(s, "Griff", {0.3f, -1.5f, 5.0f}, eltern);

    SceneObject* canvas = s.create("Canvas");
    RectTransform::of(*canvas);
    canvas->addComponent<Canvas>();
    addButton(uiBox(s, canvas, "Unten", {0.75f, 0.25f}, 200), "Press_Unten");
    // Created after "Unten" at the same anchor and larger, 250 against 200, so it lies in front
    // and covers the button with 25 pixels to spare on each side.
    uiBox(s, canvas, "Deckel", {0.75f, 0.25f}, 250);
    SceneObject* offen = uiBox(s, canvas, "Offen", {0.75f, 0.75f}, 200);
    addButton(offen, "Press_Offen");
    SceneObject* label = s.create("Offen Text", offen);
    RectTransform::of(*label);
    label->addComponent<Text>()->setText("Offen");
    SceneObject* versteckt = uiBox(s, canvas, "Versteckt", {0.25f, 0.75f}, 200);
    addButton(versteckt, "Press_Versteckt");
    // Switched off after its button and listener were added, so both names exist but must not be
    // found.
    versteckt->setActive(false);
    SceneObject* schirm = s.create("Schirm", canvas);
    RectTransform& r = RectTransform::of(*schirm);
    // Anchored from the lower left corner to the middle with no extra size, so it fills that
    // quarter whatever the screen measures. "Unterm Schirm" lies behind it, down and left of the
    // view's centre.
    r.setAnchors({0, 0}, {0.5f, 0.5f});
    r.setSizeDelta({0, 0});
    r.setAnchoredPosition({0, 0});
    schirm->addComponent<Image>();
}

struct PressCase {
    // May name a UI element, a listener's handler or a scene object; the press command takes all
    // three.
    const char* name;
    bool pressed;
    const char* logOrError;  // the log line a press gives (null: none), or a part of the failure
};

TEST_F(ScenarioRunnerTest, PressGoesThroughTheRayCastersAndRefusesWhatAFingerCouldNotReach) {
    const PressCase cases[] = {
        {"Offen", true, "geklickt: Offen"},
        {"Offen Text", true, "geklickt: Offen"},  // a label is pressed through to its button
        {"Press_Offen", true, "geklickt: Offen"},
        {"Frei", true, "gedrückt: Frei"},
        {"Eltern", true, "gedrückt: Griff"},  // the first collider among the descendants
        {"Unten", false, "'Unten' is covered by 'Canvas/Deckel'"},
        {"Press_Unten", false, "'Unten' is covered by 'Canvas/Deckel'"},
        {"Versteckt", false, "no active UI element, handler or object named 'Versteckt'"},
        {"Press_Versteckt", false, "no active UI element, handler or object named 'Press_Versteckt'"},
        {"Ziel", false, "'Ziel' is hidden behind 'Wand'"},
        {"Unterm Schirm", false, "'Unterm Schirm' is covered by 'Canvas/Schirm'"},
        {"Deckel", true, nullptr},  // pressed, but an image has no listener, and the button below gets nothing
        {"Kamera", false, "'Kamera' has no collider to press"},
    };
    app->engine().registerScene("Press", buildPressScene);
    app->engine().loadScene("Press");
    // The scene becomes current with this frame and then stays loaded for all cases, so the cases
    // share its objects.
    ASSERT_TRUE(run("frames 1").failures.empty());
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases expect the same line, so each starts with an empty log and cannot pass on
        // what an earlier press left there.
        Log::clear();
        ScenarioOutcome outcome = run(std::string("press ") + c.name + "\n");
        if (c.pressed) {
            EXPECT_EQ(outcome.exitCode(), 0) << outcome.failures[0];
            // "Deckel" takes the press without logging anything, so its case has no line to look
            // for and rests on the check below.
            if (c.logOrError) {
                EXPECT_TRUE(Log::contains(c.logOrError));
            }
            EXPECT_FALSE(Log::contains("geklickt: Unten")) << "the covered button must never be clicked";
        } else {
            ASSERT_EQ(outcome.failures.size(), 1u);
            // Refused cases must always give a text here, as find would otherwise be handed a null
            // pointer.
            EXPECT_NE(outcome.failures[0].find(c.logOrError), std::string::npos) << outcome.failures[0];
            EXPECT_FALSE(Log::contains("geklickt:")) << "nothing may be clicked by a refused press";
            EXPECT_FALSE(Log::contains("gedrückt:")) << "nothing may be pressed by a refused press";
        }
    }
}

TEST_F(ScenarioRunnerTest, DemoButtonAnswersAPressAndTheTreeShowsItsUi) {
    fs::path file = dir / "tree.json";
    ScenarioOutcome outcome = run(
        "frames 1\n"
        "expect text Knopf \"Drück mich\"\n"
        "press Press_Demo\n"
        "expect text Knopf \"Gedrückt!\"\n"
        "expect log \"" + std::string(DemoScene::kButtonLog) + "\"\n"
        "press Schachbrett\n"
        "expect log \"" + DemoScene::kPressedLog + "\"\n"
        "expect text Knopf \"Drück mich\"\n"
        "dump tree " + file.string() + "\n");
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0], "line 8: expect text Knopf \"Drück mich\": text is \"Gedrückt!\"");
    auto json = nlohmann::json::parse(readText(file));
    bool sawTitle = false;
    for (const auto& o : json["objects"]) {
        if (o["path"] != "Canvas/Titelleiste/Titel") continue;
        sawTitle = true;
        EXPECT_EQ(o["text"], DemoScene::kTitle);
        EXPECT_EQ(o["color"], nlohmann::json({1.0, 1.0, 1.0, 1.0}));
    }
    // The loop skips every object with another path, so without this flag a missing title would
    // let the test pass with nothing checked.
    EXPECT_TRUE(sawTitle);
}

}  // namespace
