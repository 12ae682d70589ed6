/*
 * Runs each navigation handler of DefaultController from a small Start scene and checks which
 * scene becomes current. A handler leaves the current scene in place; the switch comes with the
 * following engine step, so the scene name is read both before and after that step.
 */
#include "browser/DefaultController.h"

#include "browser/BrowserFixture.h"

namespace korva::test {
namespace {

using Handler = void (DefaultController::*)();

TEST_F(BrowserFixture, NavigationHandlersSwitchScenesOnTheNextFrame) {
    struct Case {
        Handler handler;
        const char* scene;
    };
    engine.registerScene("Start", [](Scene& s) { s.create("Navigation")->addComponent<DefaultController>(); });
    for (const Case& c : {Case{&DefaultController::goToHome, "03_Home"},
                          Case{&DefaultController::goToFavoriten, "03.1_Favoriten"},
                          Case{&DefaultController::goToCategory, "04.1_Kategorien"},
                          Case{&DefaultController::goToEditor, "04_EditorScene"}}) {
        // Start is loaded anew for each case, because the previous case left another scene
        // current.
        ASSERT_TRUE(engine.loadScene("Start"));
        engine.step();
        auto* navigation = engine.scene().find("Navigation")->getComponent<DefaultController>();
        (navigation->*c.handler)();
        EXPECT_EQ(engine.sceneName(), "Start");
        engine.step();
        EXPECT_EQ(engine.sceneName(), c.scene);
    }
    // Without a grid beside it there is nothing to fetch for.
    EXPECT_EQ(Log::errorCount(), 0u);
}

}  // namespace
}  // namespace korva::test
