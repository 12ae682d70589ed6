/*
 * Builds a fresh editor for each test and turns simple calls into touches, frames and readings of
 * the scene. SetUp hands the engine its services and systems and registers the scenes; enterEditor
 * or enterTracked then loads the editor, and lookUp fills the component pointers that later checks
 * read. Touch helpers feed Input and step the engine, so a gesture takes effect through the frames
 * that follow it. The remaining helpers convert between world and screen, or report what is drawn
 * and logged. State that outlives a test, such as settings, log and scene extension, is reset
 * around it.
 */
#pragma once
// The whole editor scene with its AR extension on the desktop emulator: a
// real engine with Input, the UI system and the press system in the frame,
// a real preferences file and the app's assets. Tests drive it with touches
// as a user would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "editor/Bodenverlegung.h"
#include "editor/DielenCollider.h"
#include "editor/GroundPlaneUI.h"
#include "editor/PlaneManager.h"
#include "editor/ProductPlacement.h"
#include "editor/SceneController_04.h"
#include "editor/TouchHandler.h"
#include "platform/ar/Anchor.h"
#include "platform/ar/Emulator.h"
#include "platform/ar/PlaneFinder.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/input/Input.h"
#include "platform/physics/PressSystem.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Assets.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "scenes/EditorAr.h"
#include "scenes/EditorScene.h"
#include "shell/SettingsProvider.h"

namespace korva::test {

class PlacementFixture : public ::testing::Test {
protected:
    using State = SettingsProvider::State;

    explicit PlacementFixture(glm::ivec2 size = {540, 960}) : engine(ClockMode::Virtual, size) {}

    // Everything the editor needs is registered here, but no scene is loaded yet, so a derived
    // class or a test can still change settings before it enters the editor.
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        SettingsProvider::resetForTests();
        // This counter is static, so without the reset a touch count left by the previous test
        // would carry into the first frame here.
        TouchHandler::sLastTouchCount = 0;
        // Process id and test name together keep test processes that run side by side out of each
        // other's folder. The removal below clears what an aborted run with the same id may have
        // left.
        root_ = std::filesystem::temp_directory_path() /
                ("korva_placement_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        prefs = Preferences::open((root_ / "prefs.db").string());
        files = std::make_unique<DataFolder>(root_.string());
        // The services take plain pointers: this fixture keeps ownership and has to outlive their
        // use by the scene.
        engine.services().prefs = prefs.get();
        engine.services().files = files.get();
        engine.services().assets = &assets;
        engine.services().ar = arEngine();
        engine.setInput(&input);
        engine.addSystem(&input);
        engine.addSystem(&ui);
        engine.addSystem(&presses);
        EditorAr::registerExtension();
        engine.registerScene(EditorScene::kName, EditorScene::build);
        // A scene with a single object, which gives tests somewhere to go when they leave the
        // editor.
        engine.registerScene("03_Home", [](Scene& s) { s.create("Home"); });
    }

    // Moves to the home scene and steps once, so the editor is left while the systems and services
    // it uses still exist. Only then are the extension, the static hit test and the settings
    // undone, and the folder goes last.
    void TearDown() override {
        if (engine.hasScene("03_Home")) engine.loadScene("03_Home");
        engine.step();
        removeEditorSceneExtension(EditorAr::kExtensionKey);
        DielenCollider::setUiHitTest(nullptr);
        SettingsProvider::resetForTests();
        std::filesystem::remove_all(root_);
    }

    // Called from SetUp and not from the constructor, so an override in a derived class takes
    // effect and may return one of that class's own members.
    virtual ar::Engine* arEngine() { return &emulator; }

    // A loaded scene stands only after the next step, hence the frame between loading and looking
    // up.
    void enterEditor() {
        ASSERT_TRUE(engine.loadScene(EditorScene::kName));
        engine.step();
        lookUp();
    }
    // Past the emulator's start-up: tracked, the floor seen.
    void enterTracked() {
        enterEditor();
        frames(70);
        ASSERT_EQ(emulator.trackingState(), (ar::TrackingState{ar::TrackingStatus::Tracked, ar::StatusDetail::Normal}));
    }
    // The pointers belong to the current scene. Call this again after any rebuild of the editor,
    // or they still refer to the old scene's objects.
    void lookUp() {
        Scene& s = engine.scene();
        controller = s.firstActiveComponent<SceneController_04>();
        manager = s.firstActiveComponent<PlaneManager>();
        placement = s.firstActiveComponent<ProductPlacement>();
        touch = s.firstActiveComponent<TouchHandler>();
        finder = s.firstActiveComponent<ar::PlaneFinder>();
        plane = s.findWithTag("DefaultPlane");
        ASSERT_TRUE(controller && manager && placement && touch && finder && plane);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step();
    }
    // Down and up are both handed to Input before a frame runs; the two frames after them let the
    // scene react to the whole tap.
    void tap(glm::vec2 at) {
        input.touchDown(0, at);
        input.touchUp(0, at);
        frames(2);
    }
    // The touch gets a frame of its own before it moves, so the drag begins at `from`. With 10
    // steps from x = 0 to x = 100 the finger stands at 10, 20 and so on, and the last step lands
    // exactly on `to`.
    void drag(glm::vec2 from, glm::vec2 to, int steps = 10) {
        input.touchDown(0, from);
        engine.step();
        for (int i = 1; i <= steps; ++i) {
            input.touchMove(0, glm::mix(from, to, static_cast<float>(i) / static_cast<float>(steps)));
            engine.step();
        }
        input.touchUp(0, to);
        frames(2);
    }
    glm::vec2 screen() const { return glm::vec2(engine.screenSize()); }
    glm::vec2 centre() const { return screen() * 0.5f; }
    // The screen point of a UI element's centre.
    glm::vec2 uiCentre(const std::string& name) {
        SceneObject* o = engine.scene().find(name);
        EXPECT_NE(o, nullptr) << name;
        if (!o) return {};
        // Corners 0 and 2 lie diagonally opposite, so their mean is the centre: (10, 20) and (110,
        // 60) give (60, 40).
        auto corners = RectTransform::of(*o).worldCorners();
        return glm::vec2(corners[0] + corners[2]) * 0.5f;
    }
    // Where a floor point shows on the screen.
    glm::vec2 screenOf(glm::vec3 world) {
        // Reads the `emulator` member itself, not arEngine(), so it fits only scenes that run on
        // that emulator.
        auto p = emulator.cameraObject()->getComponent<Camera>()->worldToScreenPoint(world, engine.screenSize());
        EXPECT_TRUE(p.has_value());
        return p ? glm::vec2(*p) : glm::vec2(0.0f);
    }
    // The middle (world) and the floor size of what a laid cell draws: the
    // box of its shown plank quads.
    struct Drawn {
        glm::vec3 middle{0.0f};
        glm::vec2 size{0.0f};
    };
    // The box runs along the world axes, so size follows the patch's turn: a quad 2 by 1 turned by
    // 90 degrees reports {1, 2}.
    Drawn drawn(const std::string& cellName) {
        SceneObject* cell = engine.scene().find(cellName);
        EXPECT_NE(cell, nullptr) << cellName;
        std::vector<MeshRenderer*> quads;
        if (SceneObject* body = cell ? cell->child(0) : nullptr) body->getComponentsInChildren<MeshRenderer>(quads);
        // Starts inside out, so the first corner sets both bounds. If nothing is drawn, lo.x stays
        // above hi.x and the check at the end fails.
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (MeshRenderer* r : quads) {
            if (!r->enabled() || !r->mesh) continue;
            const glm::vec3 a = r->mesh->boundsMin(), b = r->mesh->boundsMax();
            for (glm::vec3 corner : {a, b, glm::vec3(a.x, b.y, a.z), glm::vec3(b.x, a.y, a.z)}) {
                glm::vec3 w = r->object().transform().localToWorld() * glm::vec4(corner, 1.0f);
                lo = glm::min(lo, w);
                hi = glm::max(hi, w);
            }
        }
        EXPECT_LT(lo.x, hi.x) << cellName << " draws nothing";
        return {(lo + hi) * 0.5f, {hi.x - lo.x, hi.z - lo.z}};
    }
    // True only when all of the indicator's renderers are enabled; a single disabled one gives
    // false. Inactive children are collected too, so the answer rests on the enabled flags.
    bool indicatorDrawn() {
        SceneObject* ring = finder->planeIndicator.get();
        std::vector<MeshRenderer*> renderers;
        ring->getComponentsInChildren<MeshRenderer>(renderers, IncludeInactive::Yes);
        EXPECT_FALSE(renderers.empty());
        for (auto* r : renderers)
            if (!r->enabled()) return false;
        return true;
    }
    bool logged(const std::string& text) { return Log::contains(text); }
    // Counts entries whose whole text equals the argument; each match adds 1 through the
    // comparison's bool.
    int count(const std::string& text) {
        int n = 0;
        for (const auto& l : Log::all()) n += l.text == text;
        return n;
    }

    Engine engine;
    Input input;
    UiSystem ui;
    PressSystem presses;
    Assets assets;
    ar::Emulator emulator;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<DataFolder> files;
    // Not owned, and null until lookUp has run.
    SceneController_04* controller = nullptr;
    PlaneManager* manager = nullptr;
    ProductPlacement* placement = nullptr;
    TouchHandler* touch = nullptr;
    ar::PlaneFinder* finder = nullptr;
    SceneObject* plane = nullptr;

    std::filesystem::path root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace korva::test
