/*
 * Tests drive the editor by object name: enterEditor loads the scene and fetches the two
 * components, press acts on buttons, and shown, caption and imageSprite read back what the scene
 * then holds. SetUp must run first, because it hands the engine the preferences, files and assets
 * and registers both scenes before one is loaded. The component pointers refer to the scene last
 * entered, so a test that goes home and returns calls enterEditor again to renew them. Favourites
 * go straight through the preferences, past the interface.
 */
#pragma once
// The editor scene as the app builds it (without the extensions other parts
// register), on a real engine with a real preferences file and the app's
// assets. "03_Home" is an empty stand-in, so leaving and re-entering the
// editor runs the real scene switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/Bodenverlegung.h"
#include "editor/DielenCollider.h"
#include "editor/SceneController_04.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Assets.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/EditorScene.h"
#include "shell/SettingsProvider.h"

namespace korva::test {

class EditorSceneFixture : public ::testing::Test {
protected:
    using State = SettingsProvider::State;

    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        SettingsProvider::resetForTests();
        // Process id plus test name keeps test programs running side by side out of each other's
        // data; a leftover folder of the same name is emptied first.
        root_ = std::filesystem::temp_directory_path() /
                ("korva_editorscene_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        prefs = Preferences::open((root_ / "prefs.db").string());
        files_ = std::make_unique<DataFolder>(root_.string());
        // The services take plain pointers; the fixture keeps ownership.
        engine.services().prefs = prefs.get();
        engine.services().files = files_.get();
        engine.services().assets = &assets;
        engine.registerScene(EditorScene::kName, [](Scene& s) { EditorScene::buildOwnParts(s); });
        engine.registerScene("03_Home", [](Scene& s) { s.create("Home"); });
    }

    void TearDown() override {
        // The hit test and the settings are static state that outlives the fixture, so they are
        // reset here or the next test would inherit them.
        DielenCollider::setUiHitTest(nullptr);
        SettingsProvider::resetForTests();
        std::filesystem::remove_all(root_);
    }

    // Loads the editor and runs its first frame (starts, first per-frame step).
    void enterEditor() {
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on with
        // the pointers as they were.
        ASSERT_TRUE(engine.loadScene(EditorScene::kName));
        engine.step();
        ASSERT_EQ(engine.sceneName(), EditorScene::kName);
        SceneObject* o = engine.scene().find(EditorScene::kControllerName);
        ASSERT_NE(o, nullptr);
        controller = o->getComponent<SceneController_04>();
        floor = o->getComponent<Bodenverlegung>();
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(floor, nullptr);
    }

    void leaveToHome() {
        press("Zurück");
        // The press only asks for the switch; the scene name is checked after a further frame.
        engine.step();
        ASSERT_EQ(engine.sceneName(), "03_Home");
    }

    // Active objects only, as a user sees them.
    SceneObject* object(const std::string& name) { return engine.scene().find(name); }
    // Looks among hidden objects too, so a hidden control gives a plain false, while a missing or
    // duplicated name also fails the test.
    bool shown(const std::string& name) {
        auto all = engine.scene().findAllNamed(name);
        EXPECT_EQ(all.size(), 1u) << name;
        return !all.empty() && all.front()->activeInHierarchy();
    }

    // A press as the user makes it: refused when the button is hidden.
    void press(const std::string& name) {
        SceneObject* o = object(name);
        ASSERT_NE(o, nullptr) << name << " is not shown";
        auto* button = o->getComponent<Button>();
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->press()) << name;
    }

    // Reads the first child only. The bracketed results make a failed comparison say whether the
    // child or its text was absent.
    std::string caption(const std::string& name) {
        auto all = engine.scene().findAllNamed(name);
        if (all.empty() || !all.front()->child(0)) return "<none>";
        auto* text = all.front()->child(0)->getComponent<Text>();
        return text ? text->text() : "<no text>";
    }

    // Null means no such object, no Image on it, or an Image without a sprite.
    SpritePtr imageSprite(const std::string& name) {
        auto all = engine.scene().findAllNamed(name);
        auto* image = all.empty() ? nullptr : all.front()->getComponent<Image>();
        return image ? image->sprite : nullptr;
    }

    std::string lastWarning() {
        std::string last;
        for (const auto& line : Log::all())
            if (line.level == LogLevel::Warning) last = line.text;
        return last;
    }

    // Two names give Fav_Anzahl 2, Fav_0 and Fav_1. A shorter list later leaves the higher keys
    // behind, but the count keeps storedFavourites from reading them.
    void storeFavourites(const std::vector<std::string>& names) {
        prefs->setInt("Fav_Anzahl", static_cast<int>(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i) prefs->setString("Fav_" + std::to_string(i), names[i]);
    }

    std::vector<std::string> storedFavourites() {
        std::vector<std::string> out;
        for (int i = 0; i < prefs->getInt("Fav_Anzahl"); ++i) out.push_back(prefs->getString("Fav_" + std::to_string(i)));
        return out;
    }

    static const std::vector<std::string>& mainControls() {
        static const std::vector<std::string> names{"Belag",  "Erweitern", "Sperren",    "Favoriten",   "Zurücksetzen",
                                                    "Zurück", "Star",      "Screenshot", "Fragezeichen"};
        return names;
    }

    Engine engine;
    Assets assets;
    std::unique_ptr<Preferences> prefs;
    // Null until enterEditor has run; the scene's objects own both components.
    SceneController_04* controller = nullptr;
    Bodenverlegung* floor = nullptr;

private:
    std::filesystem::path root_;
    std::unique_ptr<DataFolder> files_;
};

}  // namespace korva::test
