#pragma once
// A real engine with the editor's plank grid: the plane, the plank template
// from PlankTemplate, and "04_SceneController" with the mode and the floor
// layer driver, in a scene named like the editor's. Texture pictures are real
// JPEG files in a temporary data folder.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "editor/Bodenverlegung.h"
#include "editor/DielenCollider.h"
#include "editor/Dielenliste.h"
#include "editor/PlankTemplate.h"
#include "editor/SceneController_04.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/SpriteRenderer.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "shell/SettingsProvider.h"
#include "platform/IMG2Sprite.h"

namespace korva::test {

using Zustand = Dieleneigenschaften::Dielenzustand;
using State = SettingsProvider::State;

inline std::string tempFolder(const std::string& label) {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("korva_editor_" + label + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Writes a plain-coloured JPEG of the given size; returns its path.
inline std::string writeJpeg(const std::string& path, int width, int height, glm::u8vec3 colour) {
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width * height * 4));
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = colour.r, image.rgba[i + 1] = colour.g, image.rgba[i + 2] = colour.b, image.rgba[i + 3] = 255;
    }
    auto bytes = encodeJpeg(image, 75);
    EXPECT_TRUE(bytes.has_value());
    if (bytes) {
        EXPECT_TRUE(DataFolder::writeFileAtomic(path, *bytes));
    }
    return path;
}

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        SettingsProvider::resetForTests();
        DielenCollider::setUiHitTest(nullptr);
        root_ = tempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder_ = std::make_unique<DataFolder>(root_);
        engine.services().files = folder_.get();
        engine.registerScene("04_EditorScene", [this](Scene& s) { buildScene(s); });
    }
    void TearDown() override {
        DielenCollider::setUiHitTest(nullptr);
        SettingsProvider::resetForTests();
        std::filesystem::remove_all(root_);
    }

    void buildScene(Scene& s) {
        s.create("IMG2Sprite")->addComponent<IMG2Sprite>();
        materials = PlankTemplate::createMaterials();
        SceneObject* plane = PlankTemplate::createPlane(s);
        PlankTemplate::createTemplate(s, *plane, materials);
        SceneObject* controller = s.create("04_SceneController");
        mode = controller->addComponent<SceneController_04>();
        driver = controller->addComponent<Bodenverlegung>();
        driver->_1 = materials[0], driver->_2 = materials[1], driver->_3 = materials[2];
        driver->_4o = materials[3], driver->_4u = materials[4];
    }

    // Loads the editor scene and runs its first frame (the driver's start).
    void startEditor() {
        ASSERT_TRUE(engine.loadScene("04_EditorScene"));
        engine.step();
        ASSERT_NE(driver, nullptr);
        ASSERT_NE(driver->Dielen, nullptr);
    }

    Dielenliste& grid() { return *driver->Dielen; }
    Scene& scene() { return engine.scene(); }

    std::string materialFolder() const { return root_ + "/KORVA_Pictures/Material/"; }
    std::string textureFile(const std::string& element) const {
        const auto& s = SettingsProvider::GetInstance();
        return materialFolder() + std::to_string(s.aktX) + "x" + std::to_string(s.aktY) + "_" + s.aktKategorie + "_" +
               s.aktTitle + "_" + element + ".jpg";
    }
    // One colour per element, so a test can tell which file a material got.
    void writeTextures(int width = 16, int height = 64) {
        std::filesystem::create_directories(materialFolder());
        for (std::size_t i = 0; i < Dielenliste::DielenElemente.size(); ++i)
            writeJpeg(textureFile(std::string(Dielenliste::DielenElemente[i])), width, height,
                      {static_cast<unsigned char>(40 * (i + 1)), 20, 200});
    }

    SceneObject* object(const std::string& name) { return scene().find(name); }

    // The press system calls OnMouseDown on the components of the collider's
    // object; the collider sits on the cell's frame.
    void tap(const std::string& cell) {
        SceneObject* o = object(cell);
        ASSERT_NE(o, nullptr) << cell;
        SceneObject* frame = o->findChild("boundryBox");
        ASSERT_NE(frame, nullptr) << cell;
        auto* handler = frame->getComponent<DielenCollider>();
        ASSERT_NE(handler, nullptr) << cell;
        handler->OnMouseDown();
    }
    // A tap in edit mode, then the end of the frame, where removals happen.
    void editTap(const std::string& cell) {
        mode->aktState = State::EDIT;
        tap(cell);
        engine.step();
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& d : grid().Dielen) out.push_back(d.Dielenname);
        return out;
    }
    std::map<std::string, Zustand> states() {
        std::map<std::string, Zustand> out;
        for (const auto& d : grid().Dielen) out[d.Dielenname] = d.DielenzustandderDiele;
        return out;
    }
    std::size_t countLog(const std::string& text) {
        std::size_t n = 0;
        for (const auto& line : Log::all()) n += line.text == text;
        return n;
    }

    Engine engine;
    std::array<MaterialPtr, 5> materials;
    SceneController_04* mode = nullptr;
    Bodenverlegung* driver = nullptr;
    std::string root_;
    std::unique_ptr<DataFolder> folder_;
};

inline void expectNear(const glm::vec3& actual, const glm::vec3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

}  // namespace korva::test
