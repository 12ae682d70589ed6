/*
 * Tests the permission dialog in-process on a real engine, and once through the built app in a
 * window. In the fixture a scene component asks the device for permissions, the device passes the
 * question to the installed dialog, and simulated touches answer it. The tests then compare the
 * device's permission state, the dialog's queue, the log and the clicks that reached the scene
 * behind. Nothing moves until engine.step() runs, so the helpers load or touch first and step
 * afterwards. Tests that need an unanswered permission put a device of their own into the engine's
 * services and restore the fixture's device afterwards.
 */
#include "app/PermissionDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/device/DesktopDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/settings/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/UiTree.h"
#include "scenes/Style.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

const std::string kStorage = Device::kStoragePermission;
const std::string kLocation = Device::kLocationPermission;

// Asks for its permissions when its scene starts, the way the start-up check
// asks for storage: only what is not granted yet, and without waiting.
class AsksOnStart : public Component {
public:
    explicit AsksOnStart(std::vector<std::string> permissions) : permissions_(std::move(permissions)) {}
    void Start() override {
        // Looked up when the scene starts and not kept, so a test that swaps the device in the
        // services also redirects these requests.
        Device* device = engine().services().device;
        for (const std::string& p : permissions_)
            if (device->permission(p) != PermissionState::Granted) device->requestPermission(p);
    }
    // Counts the frames this component lives through, which shows that an open dialog does not
    // stop the scene.
    void Update() override { ++updates; }
    int updates = 0;

private:
    std::vector<std::string> permissions_;
};

// The window build's pieces in-process: real engine, input, UI system and the
// desktop device with the dialog installed, in the order the app adds them.
// The scenes are a full-screen button, so a press that leaks past the dialog
// shows up as a click on it.
class PermissionDialogTest : public ::testing::Test {
protected:
    PermissionDialogTest() : device(settings) {
        // The log outlives a single test. Without the clear, an answer logged by an earlier test
        // could satisfy or break a later Log::contains.
        Log::setSink(nullptr);
        Log::clear();
        engine.services().device = &device;
        engine.setInput(&input);
        engine.addSystem(&input);
        dialog = &PermissionDialog::install(engine, device);
        engine.addSystem(&ui);
        registerScene("Erste", {kStorage});
        registerScene("Zweite", {});
        registerScene("Beide", {kStorage, kLocation});
    }

    void registerScene(const std::string& name, std::vector<std::string> asks) {
        // The factory runs again on each load, so it owns a copy of asks. The same load points
        // asker at the new scene's component, and the old pointer must not be used after a switch.
        engine.registerScene(name, [this, asks](Scene& scene) {
            SceneObject* canvas = style::makeCanvas(scene);
            style::makeButton(canvas, "Hinten", "Hinten", style::Icon::None, "Hinten", [this] { ++clicksBehind; },
                              style::Box::fill());
            asker = scene.create("Frager")->addComponent<AsksOnStart>(asks);
        });
    }

    void start(const std::string& scene) {
        // loadScene only requests the switch. The step makes the scene current and runs its first
        // frame, so asker has already asked and updated once when start returns.
        engine.loadScene(scene);
        engine.step();
    }

    // A finger on the centre of the named element, once it is sure that the
    // element is what a finger there would hit.
    ::testing::AssertionResult press(const std::string& name) {
        // The corners below come from the layout, so it is brought up to date before they are
        // read.
        UiTree::layout(engine.scene(), engine.screenSize());
        SceneObject* target = engine.scene().find(name);
        if (!target) return ::testing::AssertionFailure() << "no active '" << name << "'";
        auto corners = RectTransform::of(*target).worldCorners();
        // Corners 0 and 2 lie diagonally opposite each other, so half their sum is the centre.
        glm::vec2 centre = glm::vec2(corners[0] + corners[2]) * 0.5f;
        auto hits = ui.raycast(centre);
        if (hits.empty()) return ::testing::AssertionFailure() << "nothing takes a press on '" << name << "'";
        // Climbs from the frontmost hit towards the root. A hit on a child, such as a button's
        // label, arrives at the target and counts; running out of parents means that something
        // else lies in front. As target is not null, a null o enters the body and returns before
        // parent() is called on it.
        for (SceneObject* o = hits.front().object; o != target; o = o->parent())
            if (!o) return ::testing::AssertionFailure() << "'" << name << "' is covered by " << hits.front().object->path();
        tap(centre);
        return ::testing::AssertionSuccess();
    }

    void tap(glm::vec2 at) {
        // Both calls are made before a frame runs. The three steps leave room for the touch to
        // begin and end and for the click's effects to show.
        input.touchDown(0, at);
        input.touchUp(0, at);
        for (int i = 0; i < 3; ++i) engine.step();
    }

    // Dialogs on screen, counted by their root objects.
    int dialogsShown() {
        int n = 0;
        // Inactive roots are not counted, so a closed card that still exists in the tree would not
        // be taken for an open dialog.
        for (SceneObject* o : engine.scene().findAllNamed(PermissionDialog::kRootName))
            if (o->activeInHierarchy()) ++n;
        return n;
    }

    std::string shownText(const char* name) {
        SceneObject* o = engine.scene().find(name);
        Text* text = o ? o->getComponent<Text>() : nullptr;
        // A missing object or Text yields this placeholder, so a comparison fails with a readable
        // value instead of following a null pointer.
        return text ? text->text() : "<none>";
    }

    // Members are destroyed in reverse order, so the device, which takes its dialog with it, goes
    // while the UI system, input, engine and settings still exist. Keep device below them; its
    // constructor also needs settings to be built already.
    Settings settings;
    // The tap positions and bounds in these tests are in pixels of this 1080 x 1920 screen.
    Engine engine{ClockMode::Virtual, {1080, 1920}};
    Input input;
    UiSystem ui;
    DesktopDevice device;
    // Not owned here: the dialog lives as long as the device it was installed for.
    PermissionDialog* dialog = nullptr;
    AsksOnStart* asker = nullptr;
    int clicksBehind = 0;
};

// ------------------------------------------------------------ showing

TEST_F(PermissionDialogTest, ARequestShowsTheWordingOfItsPermissionAndDoesNotWait) {
    struct Case {
        std::string permission;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {kStorage, "Speicherzugriff", "Korva speichert Katalogbilder und Bildschirmfotos auf diesem Gerät."},
        {kLocation, "Standort", "Korva nutzt Ihren Standort, um den nächsten Markt zu finden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permission);
        // Registers the same scene name anew for each case. Capturing c by reference holds because
        // the scene is loaded within the same pass of the loop.
        engine.registerScene("Frage", [this, &c](Scene& scene) {
            style::makeCanvas(scene);
            asker = scene.create("Frager")->addComponent<AsksOnStart>(std::vector<std::string>{c.permission});
        });
        start("Frage");
        ASSERT_EQ(dialogsShown(), 1);
        EXPECT_EQ(dialog->showing(), c.permission);
        EXPECT_EQ(shownText(PermissionDialog::kTitleName), c.title);
        EXPECT_EQ(shownText(PermissionDialog::kTextName), c.text);
        EXPECT_EQ(shownText("Erlauben Text"), "Erlauben");
        EXPECT_EQ(shownText("Ablehnen Text"), "Ablehnen");

        // The scene runs on under the open question, which stays unanswered.
        for (int i = 0; i < 30; ++i) engine.step();
        // One update comes from the step in start and thirty from the loop, which makes 31.
        EXPECT_EQ(asker->updates, 31);
        EXPECT_EQ(device.permission(c.permission), PermissionState::NotAsked);
        EXPECT_EQ(dialogsShown(), 1);
        // Answers the question so that the next case starts with no dialog open; otherwise the
        // location request would have to wait behind this one.
        ASSERT_TRUE(press(PermissionDialog::kDenyName));
    }
}

TEST_F(PermissionDialogTest, ButtonsAreThumbSizedAtTheReferenceScreen) {
    start("Erste");
    UiTree::layout(engine.scene(), engine.screenSize());
    for (const char* name : {PermissionDialog::kAllowName, PermissionDialog::kDenyName}) {
        SCOPED_TRACE(name);
        SceneObject* button = engine.scene().find(name);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->getComponent<Button>(), nullptr);
        // The bounds are x, y, width and height, so x + z is the right edge and must not pass
        // 1080.
        glm::ivec4 bounds = UiTree::screenBounds(*button);
        EXPECT_GE(bounds.z, 144);
        EXPECT_GE(bounds.w, 144);
        // Wholly on the screen.
        EXPECT_GE(bounds.x, 0);
        EXPECT_GE(bounds.y, 0);
        EXPECT_LE(bounds.x + bounds.z, 1080);
        EXPECT_LE(bounds.y + bounds.w, 1920);
    }
}

// ------------------------------------------------------------ answering

TEST_F(PermissionDialogTest, EachButtonGivesItsAnswerAndClosesTheDialog) {
    struct Case {
        const char* button;
        PermissionState state;
        const char* logLine;
    };
    const Case cases[] = {
        {PermissionDialog::kAllowName, PermissionState::Granted,
         "Berechtigung android.permission.WRITE_EXTERNAL_STORAGE: erlaubt"},
        {PermissionDialog::kDenyName, PermissionState::Denied,
         "Berechtigung android.permission.WRITE_EXTERNAL_STORAGE: abgelehnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // An answered permission is not asked again, so each button needs a device that has no
        // answer yet.
        DesktopDevice fresh(settings);
        engine.services().device = &fresh;
        PermissionDialog& own = PermissionDialog::install(engine, fresh);
        start("Erste");
        ASSERT_EQ(own.showing(), kStorage);

        ASSERT_TRUE(press(c.button));
        EXPECT_EQ(fresh.permission(kStorage), c.state);
        EXPECT_EQ(dialogsShown(), 0);
        EXPECT_FALSE(own.showing());
        EXPECT_EQ(clicksBehind, 0) << "the press went through the dialog";
        EXPECT_TRUE(Log::contains(c.logLine));
        // The services must point back to the fixture's device before fresh is destroyed at the
        // end of this pass.
        engine.services().device = &device;
        clicksBehind = 0;
    }
}

TEST_F(PermissionDialogTest, TheSceneBehindTakesNoPressWhileTheDialogIsOpen) {
    start("Erste");
    // Below the card, on the shade: neither an answer nor a click behind.
    tap({540.0f, 100.0f});
    EXPECT_EQ(clicksBehind, 0);
    EXPECT_EQ(dialogsShown(), 1);
    EXPECT_EQ(device.permission(kStorage), PermissionState::NotAsked);

    ASSERT_TRUE(press(PermissionDialog::kAllowName));
    // The same point as before the answer. That it now clicks shows that the button does lie
    // there, so the zero above was the dialog's doing.
    tap({540.0f, 100.0f});
    EXPECT_EQ(clicksBehind, 1) << "once answered, the scene takes presses again";
}

// ------------------------------------------------------------ one at a time

TEST_F(PermissionDialogTest, ARepeatedRequestDoesNotStackAndAnotherWaitsItsTurn) {
    start("Beide");
    ASSERT_EQ(dialog->showing(), kStorage);
    // waiting() leaves out the question on screen: storage is shown and location is the one in
    // line.
    EXPECT_EQ(dialog->waiting(), 1u);

    // The same permission again, through the device and past it.
    device.requestPermission(kStorage);
    // Keeps every call and not just the last value, so comparing with a single true also proves
    // that the callback ran exactly once.
    std::vector<bool> extra;
    dialog->ask(kStorage, [&](bool granted) { extra.push_back(granted); });
    engine.step();
    EXPECT_EQ(dialogsShown(), 1);
    // Still 1: neither the repeated request nor the direct ask joined the queue behind location.
    EXPECT_EQ(dialog->waiting(), 1u);

    // press runs three frames after the touch, which is time enough for the first card to close
    // and the next one to appear.
    ASSERT_TRUE(press(PermissionDialog::kAllowName));
    EXPECT_EQ(device.permission(kStorage), PermissionState::Granted);
    EXPECT_EQ(extra, std::vector<bool>{true}) << "one answer serves every caller of the same question";

    // Next in line, alone on screen.
    EXPECT_EQ(dialogsShown(), 1);
    EXPECT_EQ(dialog->showing(), kLocation);
    EXPECT_EQ(shownText(PermissionDialog::kTitleName), "Standort");
    ASSERT_TRUE(press(PermissionDialog::kDenyName));
    EXPECT_EQ(device.permission(kLocation), PermissionState::Denied);
    EXPECT_EQ(device.permission(kStorage), PermissionState::Granted) << "the second answer is not the first's";
    EXPECT_EQ(dialogsShown(), 0);
}

// ------------------------------------------------------------ scene switches

TEST_F(PermissionDialogTest, ASceneSwitchWhileOpenLosesNothing) {
    start("Beide");
    ASSERT_EQ(dialog->showing(), kStorage);

    // The start-up check moves on while the user still reads.
    start("Zweite");
    EXPECT_EQ(engine.sceneName(), "Zweite");
    ASSERT_EQ(dialogsShown(), 1);
    EXPECT_EQ(shownText(PermissionDialog::kTitleName), "Speicherzugriff");
    EXPECT_EQ(device.permission(kStorage), PermissionState::NotAsked) << "a switch answers nothing";
    EXPECT_EQ(dialog->waiting(), 1u);

    // And once more, before the user answers in the third scene.
    start("Zweite");
    ASSERT_EQ(dialogsShown(), 1);
    ASSERT_TRUE(press(PermissionDialog::kAllowName));
    EXPECT_EQ(device.permission(kStorage), PermissionState::Granted);
    EXPECT_EQ(clicksBehind, 0);

    // This scene asks for nothing itself, so the location question shown here must have been
    // queued since the first scene and carried through each switch.
    start("Zweite");
    ASSERT_EQ(dialogsShown(), 1);
    EXPECT_EQ(dialog->showing(), kLocation);
    ASSERT_TRUE(press(PermissionDialog::kAllowName));
    EXPECT_EQ(device.permission(kLocation), PermissionState::Granted);

    start("Zweite");
    EXPECT_EQ(dialogsShown(), 0) << "an answered question does not come back";
}

TEST_F(PermissionDialogTest, AScenePressInTheFirstFrameAfterASwitchMeetsTheDialog) {
    start("Erste");
    // Not start(), because that would run a frame. The touch has to be in the input before the new
    // scene's first frame, and it is aimed at the full-screen button, clear of the card.
    engine.loadScene("Zweite");
    input.touchDown(0, {540.0f, 100.0f});
    input.touchUp(0, {540.0f, 100.0f});
    for (int i = 0; i < 3; ++i) engine.step();
    EXPECT_EQ(engine.sceneName(), "Zweite");
    EXPECT_EQ(clicksBehind, 0);
    EXPECT_EQ(dialogsShown(), 1);
}

// ------------------------------------------------------------ asked once

TEST_F(PermissionDialogTest, AnAnsweredPermissionIsNotAskedAgain) {
    // Both answers are tried, since a refusal must silence later requests just as a grant does.
    for (const char* button : {PermissionDialog::kAllowName, PermissionDialog::kDenyName}) {
        SCOPED_TRACE(button);
        DesktopDevice fresh(settings);
        engine.services().device = &fresh;
        PermissionDialog& own = PermissionDialog::install(engine, fresh);
        start("Erste");
        ASSERT_TRUE(press(button));
        // Remembered so that the later visits can be checked for leaving the answer as it was, not
        // just for staying quiet.
        const PermissionState answered = fresh.permission(kStorage);

        // Every later visit of the asking scene asks again; nobody is shown a dialog.
        for (int visit = 0; visit < 3; ++visit) {
            start("Erste");
            EXPECT_EQ(dialogsShown(), 0);
            EXPECT_FALSE(own.showing());
            EXPECT_EQ(fresh.permission(kStorage), answered);
        }
        // Asks the device directly too, without a scene load in between.
        fresh.requestPermission(kStorage);
        engine.step();
        EXPECT_EQ(dialogsShown(), 0);
        engine.services().device = &device;
    }
}

// ------------------------------------------------------------ teardown

TEST_F(PermissionDialogTest, AButtonThatOutlivesItsDialogDoesNothing) {
    // On the heap, so that the test can end the device while the scene with the card on it lives
    // on.
    auto* shortLived = new DesktopDevice(settings);
    engine.services().device = shortLived;
    PermissionDialog::install(engine, *shortLived);
    start("Erste");
    ASSERT_EQ(dialogsShown(), 1);
    delete shortLived;  // takes its dialog with it; the scene keeps the card
    // Must happen before the next step, as the services would otherwise hand out the deleted
    // device.
    engine.services().device = &device;
    SceneObject* orphan = engine.scene().find(PermissionDialog::kAllowName);
    ASSERT_NE(orphan, nullptr);
    // Calls the button itself and not the press helper, so its listener is reached with no layout
    // or ray cast in the way.
    orphan->getComponent<Button>()->press();
    engine.step();
    // This fragment begins the log line of a grant and of a refusal alike, so either answer would
    // be caught.
    EXPECT_FALSE(Log::contains("Berechtigung android")) << "a gone dialog answered";
    EXPECT_EQ(device.permission(kStorage), PermissionState::NotAsked);
}

// ------------------------------------------------------------ the window build

// The app itself under a virtual X server: the start-up check asks for storage
// and moves on home while the dialog is open, the dialog follows, the answer
// lands; the market button then asks for the position.
TEST(PermissionDialogWindow, TheAppAsksThroughTheDialogFromStartToHome) {
    namespace fs = std::filesystem;
    const fs::path xvfbRun = "/usr/bin/xvfb-run";
    const std::string binary = KORVA_BINARY_DIR "/korva";
    // A missing X server wrapper is a property of the machine and skips the test; a missing app
    // binary is a build mistake and fails it.
    if (!fs::exists(xvfbRun)) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    ASSERT_TRUE(fs::exists(binary)) << binary << " is missing: build the korva target before these tests";
    fs::path dir = fs::path(KORVA_BINARY_DIR) / "test-output" / "permission-dialog" / "window";
    // Starts from an empty folder, so data left by an earlier run cannot affect the questions this
    // run expects.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The network is set as unreachable and the catalogue address is a loopback one, so the run
    // does not depend on a server outside.
    std::ofstream(dir / "settings.json") << R"({"network": "unreachable", "catalogueBaseUrl": "http://127.0.0.1:1"})";
    std::ofstream(dir / "scenario.txt")
        << "until scene 03_Home timeout 30\n"
           "frames 2\n"
           "expect active Berechtigungsdialog true\n"
           "expect text Berechtigung Titel \"Speicherzugriff\"\n"
           "press Erlauben\n"
           "frames 2\n"
           "expect log \"Berechtigung android.permission.WRITE_EXTERNAL_STORAGE: erlaubt\"\n"
           "press Marktfinder\n"
           "frames 2\n"
           "expect text Berechtigung Titel \"Standort\"\n"
           "press Ablehnen\n"
           "frames 2\n"
           "expect log \"Berechtigung android.permission.ACCESS_FINE_LOCATION: abgelehnt\"\n";
    // The option -a lets xvfb-run look for a free display number, so that a server already running
    // does not get in the way. The 90 s cover the whole run and leave room beyond the script's own
    // 30 s wait for the home scene.
    ChildResult r = runChild({xvfbRun.string(), "-a", binary, "--data", (dir / "data").string(), "--settings",
                              (dir / "settings.json").string(), "--script", (dir / "scenario.txt").string()},
                             dir, 90s,
                             {{"SDL_VIDEODRIVER", std::nullopt},
                              {"MESA_SHADER_CACHE_DIR", std::string(KORVA_BINARY_DIR "/mesa-cache")}});
    ASSERT_FALSE(r.timedOut);
    // Both the code and the message must match before the test is skipped. An exit with 2 for
    // another reason still fails at the check below.
    if (r.exitCode == 2 && r.err.find("could not be opened") != std::string::npos)
        GTEST_SKIP() << "no window under Xvfb on this machine: " << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace
}  // namespace korva
