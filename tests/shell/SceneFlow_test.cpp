/*
 * Walks the app from scene to scene with short scripts and checks which scene or panel is showing
 * after a press or a frame. A press only requests a scene change, which happens when the next
 * frame runs, while panels open and close at once; the scripts therefore count frames exactly.
 * startApp opens a scene and each run carries on where the last one stopped. Some tests also fetch
 * the home controller from the scene, to call handlers directly or to clear its references.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Text.h"
#include "scenes/ArHilfe.h"
#include "shell/SceneController_03.h"

using namespace korva;
using namespace korva::test;

namespace {

// Joins all failures, one per line, so a failed check shows each broken step and not just the
// first. Without failures the text is empty.
std::string failures(const ScenarioOutcome& outcome) {
    std::string all;
    for (const std::string& f : outcome.failures) all += f + "\n";
    return all;
}

class SceneFlowTest : public ShellFixture {};

TEST_F(SceneFlowTest, TheAppShowsTheEntrySceneForOneFrameThenTheStartUpCheck) {
    startApp({});
    EXPECT_EQ(app->firstScene(), "00_Start");
    // The first frame still belongs to the entry scene; the second one makes the switch.
    ScenarioOutcome outcome = run(
        "frames 1\n"
        "expect scene 00_Start\n"
        "frames 1\n"
        "expect scene 01_CheckData\n");
    EXPECT_EQ(outcome.exitCode(), 0) << failures(outcome);
}

struct Switch {
    const char* from;
    const char* handler;
    const char* to;
};

// Every switch the shell's own controls make. Each press is checked to leave
// the scene alone in its own frame and to switch at the next one.
const Switch kSwitches[] = {
    {"03_Home", "Press_Boden_verlegen", "04_EditorScene"},
    {"03_Home", "goToFavoriten", "03.1_Favoriten"},
    {"03_Home", "Press_Rechtliches", "03.3_Rechtliches"},
    {"03_Home", "Press_Heimwerkerblog", "03.4_Heimwerkerblog"},
    {"03_Home", "press_Update", "01_CheckData"},
    {"03.3_Rechtliches", "Close_Rechtliches", "03_Home"},
    {"03.4_Heimwerkerblog", "Close_Heimwerkerblog", "03_Home"},
    {"03.2_NichtImplementiert", "goToHome", "03_Home"},
};

class SwitchTable : public ShellFixture, public ::testing::WithParamInterface<Switch> {};

TEST_P(SwitchTable, HandlerLeadsWhereTheTableSays) {
    const Switch& s = GetParam();
    startApp({}, s.from);
    // The starting scene is checked before the press, so a wrong start is not blamed on the
    // handler.
    ScenarioOutcome outcome = run(std::string("frames 2\n") +
                                  "expect scene " + s.from + "\n"
                                  "press " + s.handler + "\n"
                                  "expect scene " + s.from + "\n"
                                  "frames 1\n"
                                  "expect scene " + s.to + "\n");
    EXPECT_EQ(outcome.exitCode(), 0) << failures(outcome);
}

// The test's name comes from the handler alone, so a handler may appear in only one row;
// googletest does not accept duplicate names. It does not accept dots either, hence the
// replacement.
INSTANTIATE_TEST_SUITE_P(Shell, SwitchTable, ::testing::ValuesIn(kSwitches), [](const auto& info) {
    std::string name = info.param.handler;
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
});

// Gives null when home is not the current scene. The controller belongs to the scene, so the
// pointer must not be kept across a switch; tests that leave home and return have to fetch it
// again.
SceneController_03* homeController(App& app) {
    SceneObject* o = app.engine().scene().find("03_SceneController");
    return o ? o->getComponent<SceneController_03>() : nullptr;
}

// Press_Update has no button of its own (the menu's "Aktualisieren" runs the
// start-up check again), so it is called the way a scene binding would.
TEST_F(SceneFlowTest, TheTwoUpdateHandlersLeadToDifferentScenes) {
    startApp({}, "03_Home");
    ASSERT_EQ(run("frames 2\n").exitCode(), 0);
    SceneController_03* controller = homeController(*app);
    ASSERT_NE(controller, nullptr);
    // The two handlers differ only in the case of their first letter: this one leads to the
    // placeholder scene, press_Update further down to the start-up check.
    controller->Press_Update();
    ASSERT_EQ(run("frames 1\nexpect scene 03.2_NichtImplementiert\n").exitCode(), 0);

    ASSERT_EQ(run("press goToHome\nframes 1\nexpect scene 03_Home\n").exitCode(), 0);
    // Home was left and entered again, so the earlier pointer may no longer be used.
    controller = homeController(*app);
    ASSERT_NE(controller, nullptr);
    controller->press_Update();
    EXPECT_EQ(run("frames 1\nexpect scene 01_CheckData\n").exitCode(), 0);
}

// Help is the editor's own AR help, shown on home; the scene stays.
TEST_F(SceneFlowTest, HilfeShowsTheEditorsArHelpOnHome) {
    startApp({}, "03_Home");
    // Help must be hidden at first, or seeing it active after the press would prove nothing.
    ASSERT_EQ(run("frames 2\nexpect active Hilfe false\npress Press_Hilfe\nframes 2\n"
                  "expect scene 03_Home\nexpect active Hilfe true\n").exitCode(), 0);
    // The expected texts are the editor's own constants, so a separate copy of the help on home
    // would fail as soon as the two differ.
    const std::pair<const char*, const char*> sections[] = {{ArHilfe::kBodenFindenTitel, ArHilfe::kBodenFindenText},
                                                            {ArHilfe::kDielenTitel, ArHilfe::kDielenText}};
    for (auto [title, text] : sections) {
        SceneObject* shown = app->engine().scene().find(std::string("Hilfe ") + title + " Text");
        ASSERT_NE(shown, nullptr) << title;
        EXPECT_EQ(shown->getComponent<Text>()->text(), text);
    }
    // Opens the help a second time because each way of closing needs it open: first the close
    // control, then a press on the Hilfe object itself.
    EXPECT_EQ(run("press close_Hilfe\nframes 1\nexpect active Hilfe false\n"
                  "press Press_Hilfe\nframes 1\npress Hilfe\nframes 1\nexpect active Hilfe false\n").exitCode(), 0)
        << "the close control and a tap beside the card both close it";
    SceneController_03* controller = homeController(*app);
    ASSERT_NE(controller, nullptr);
    controller->Press_Hilfe();  // the controller's own handler still leads to the placeholder
    EXPECT_EQ(run("frames 1\nexpect scene 03.2_NichtImplementiert\n").exitCode(), 0);
}

TEST_F(SceneFlowTest, TheEditorEntryShowsTheLoadingNoticeInTheFrameBeforeTheSwitch) {
    startApp({}, "03_Home");
    std::string before = "frames 2\nexpect active _InfoLoadScene false\n";
    std::string after = "press Press_Boden_verlegen\nexpect scene 03_Home\nexpect active _InfoLoadScene true\n"
                        "expect text \"_InfoLoadScene Text\" \"Editor wird geladen …\"\n";
    // The six menu entries _1 to _6 must be visible before the press and hidden after it, so the
    // notice replaces the menu and does not just lie over it.
    for (int i = 1; i <= 6; ++i) {
        before += "expect active _" + std::to_string(i) + " true\n";
        after += "expect active _" + std::to_string(i) + " false\n";
    }
    // Both halves run as one script without a frame after the press, so the handler itself has to
    // show the notice and hide the menu. If that waited for the next frame, the scene would
    // already have changed.
    ScenarioOutcome outcome = run(before + after);
    EXPECT_EQ(outcome.exitCode(), 0) << failures(outcome);
    // Home is still showing, but the switch is already queued.
    EXPECT_EQ(app->engine().pendingScene(), std::optional<std::string>("04_EditorScene"));
    // That frame was drawn with the notice; the editor comes one frame later.
    outcome = run("frames 1\nexpect scene 04_EditorScene\n");
    EXPECT_EQ(outcome.exitCode(), 0) << failures(outcome);
}

TEST_F(SceneFlowTest, TheHintPanelOpensFromTheArIconAndClosesByTapOrCloseControl) {
    startApp({}, "03_Home");
    // No frame runs after the presses, so the panel has to react within the handler. It is opened
    // twice, once for each way of closing it.
    ScenarioOutcome outcome = run(
        "frames 2\n"
        "expect active HinweisFeld false\n"
        "press press_AR_Icon\n"
        "expect active HinweisFeld true\n"
        "press press_HinweisFeld\n"
        "expect active HinweisFeld false\n"
        "press press_AR_Icon\n"
        "press close_Hinweisfeld\n"
        "expect active HinweisFeld false\n"
        "expect scene 03_Home\n");
    EXPECT_EQ(outcome.exitCode(), 0) << failures(outcome);
}

TEST_F(SceneFlowTest, AnOpenHintPanelCoversTheMenu) {
    // The help covers the market finder's button too, which is added last.
    const std::pair<const char*, const char*> cases[] = {
        {"press_AR_Icon", "_3"}, {"Press_Hilfe", "_3"}, {"Press_Hilfe", "myClickListener"}};
    for (auto [open, behind] : cases) {
        SCOPED_TRACE(std::string(open) + " over " + behind);
        // Starts afresh in each round, so a panel opened in the round before cannot cover anything
        // in this one.
        startApp({}, "03_Home");
        ScenarioOutcome outcome = run(std::string("frames 2\npress ") + open + "\npress " + behind + "\n");
        // Exactly one failure is wanted: the first press has to succeed and the second has to be
        // refused. That is why the exit code is not checked here.
        ASSERT_EQ(outcome.failures.size(), 1u);
        EXPECT_NE(outcome.failures[0].find("covered by"), std::string::npos) << outcome.failures[0];
        // The refused press must not have run its handler either, so no scene change is waiting.
        EXPECT_EQ(app->engine().pendingScene(), std::nullopt);
    }
}

TEST_F(SceneFlowTest, TheMarketPanelStartsHiddenAndItsCloseControlHidesIt) {
    startApp({}, "03_Home");
    ASSERT_EQ(run("frames 2\nexpect active Marktfinden false\n").exitCode(), 0);
    SceneController_03* controller = homeController(*app);
    ASSERT_NE(controller, nullptr);
    // The reference has to be set before the next line uses it to show the panel.
    ASSERT_TRUE(controller->Marktfinden);
    controller->Marktfinden->setActive(true);  // as the market finder shows it
    ScenarioOutcome outcome = run("frames 1\npress close_Marktfinden\nexpect active Marktfinden false\n");
    EXPECT_EQ(outcome.exitCode(), 0) << failures(outcome);
}

// The controller must survive a scene whose references are missing or whose
// objects have gone: a handler then does what it still can.
TEST_F(SceneFlowTest, HomeHandlersSkipMissingReferences) {
    startApp({}, "03_Home");
    ASSERT_EQ(run("frames 2\n").exitCode(), 0);
    SceneController_03* controller = homeController(*app);
    ASSERT_NE(controller, nullptr);
    // Clears only the controller's references; the objects stay in the scene. Each of the three
    // handlers called below uses at least one of them.
    controller->_InfoLoadScene.reset();
    controller->HinweisFeld.reset();
    controller->Marktfinden.reset();
    controller->press_AR_Icon();
    controller->close_Marktfinden();
    controller->Press_Boden_verlegen();
    // Without the loading notice the editor must still open, because the switch does not depend on
    // the notice being there.
    EXPECT_EQ(run("frames 1\nexpect scene 04_EditorScene\n").exitCode(), 0);
}

}  // namespace
