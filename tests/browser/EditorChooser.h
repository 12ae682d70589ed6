/*
 * Brings the editor up with served lists and gives tests short ways to reach and tap its parts.
 * enterEditor comes first, because the accessors look objects up in the running scene;
 * chooseCategory then opens the category panel and taps a cell, which fills the covering grid.
 * Components are looked up again on each call, so the accessors still work after the scene has
 * been reloaded.
 */
#pragma once
// The editor scene as the app builds it, with the browser's panels added
// through the extension hook, on a BrowserFixture.
#include "browser/BrowserFixture.h"
#include "browser/DefaultController.h"
#include "browser/ShowKategorien.h"
#include "editor/Bodenverlegung.h"
#include "editor/SceneController_04.h"
#include "favourites/FavoritenController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/EditorPanels.h"
#include "scenes/EditorScene.h"

namespace korva::test {

class EditorChooser : public BrowserFixture {
protected:
    // Serves the lists, enters the editor and waits until both browser
    // components have their lists.
    void enterEditor(const nlohmann::json& categories, const nlohmann::json& coverings,
                     const std::vector<std::string>& faults = {}) {
        serve(categories, coverings, faults);
        // A fatal assertion inside a helper returns from that helper alone. The failure is
        // therefore checked here, and tests check it again after calling enterEditor.
        if (HasFatalFailure()) return;
        EditorPanels::registerExtension();
        engine.registerScene(EditorScene::kName, EditorScene::build);
        ASSERT_TRUE(engine.loadScene(EditorScene::kName));
        engine.step();
        ASSERT_TRUE(runUntil([&] { return categoriesLoaded() && coverings_()->listsLoaded(); }))
            << "the lists did not arrive";
    }
    // Reads the log instead of the component: a line that starts with kLoadedLine counts, whatever
    // follows it. After Log::clear() this is false again until a new such line is written.
    bool categoriesLoaded() const {
        for (const auto& line : Log::all())
            if (line.text.rfind(DefaultController::kLoadedLine, 0) == 0) return true;
        return false;
    }

    // Falls back to findAllNamed when the plain lookup has no result, and takes the first match if
    // several objects share the name.
    SceneObject& find(const std::string& name) {
        SceneObject* o = engine.scene().find(name);
        if (!o) {
            auto all = engine.scene().findAllNamed(name);
            o = all.empty() ? nullptr : all.front();
        }
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    DefaultController* controller() { return find(EditorPanels::kBrowserObject).getComponent<DefaultController>(); }
    ShowKategorien* categories() { return find(EditorPanels::kBrowserObject).getComponent<ShowKategorien>(); }
    ShowBodenbelaege* coverings_() { return find(ShowBodenbelaege::kObjectName).getComponent<ShowBodenbelaege>(); }
    SceneObject& categoryGrid() { return *categories()->Content; }
    SceneObject& coveringGrid() { return *coverings_()->gridContainer(); }
    SceneObject& kategoriePanel() { return find("Kategorie_Content"); }
    SceneObject& belagPanel() { return find("Belag_Content"); }
    Bodenverlegung& floor() { return *find(EditorScene::kControllerName).getComponent<Bodenverlegung>(); }

    // A cell's click as the user makes it.
    static bool click(SceneObject& cell) {
        // A cell without a Button yields false, so a test can assert that the tap was really
        // taken.
        auto* button = cell.getComponent<Button>();
        return button && button->press();
    }
    static SceneObject* starOf(SceneObject& cell) { return cell.findChild("Favorit_Button"); }
    static glm::vec4 starColour(SceneObject& cell) { return starOf(cell)->getComponent<Image>()->color; }

    // Opens the chooser and taps the category cell of that name.
    void chooseCategory(const std::string& name) {
        // The panel is opened before the tap, so a test can call this repeatedly, even after an
        // earlier tap has switched to the covering panel.
        floor().SwitchToBodenbelaege();
        SceneObject* cell = categoryGrid().findChild(name);
        ASSERT_NE(cell, nullptr) << name;
        ASSERT_TRUE(click(*cell));
    }
    std::vector<std::string> coveringNames() {
        std::vector<std::string> out;
        // Names come in cell order and keep duplicates, so tests can compare them directly with
        // the expected list.
        for (SceneObject* c : cells(coveringGrid())) out.push_back(c->name());
        return out;
    }
};

}  // namespace korva::test
