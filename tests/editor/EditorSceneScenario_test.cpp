// The editor inside the whole headless app, driven by scenario scripts: real
// presses through the ray caster, real scene switches, real texture files and
// (for the pictures) real rendering.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "app/App.h"
#include "app/ArCommands.h"
#include "editor/Bodenverlegung.h"
#include "editor/Dielenliste.h"
#include "editor/SceneController_04.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "scenes/EditorAr.h"
#include "scenes/EditorPanels.h"
#include "scenes/EditorScene.h"
#include "shell/SettingsProvider.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;
using Zustand = Dieleneigenschaften::Dielenzustand;

constexpr const char* kCarpet = "Flauschwerk Velours Sandstein";

// One tone per texture element, far enough apart to tell them on screen.
const std::map<std::string, glm::vec3> kWoodTones{
    {"1", {176, 122, 70}}, {"2", {120, 80, 44}}, {"3", {210, 168, 112}}, {"4o", {150, 100, 60}}, {"4u", {96, 62, 36}}};
const glm::vec3 kCarpetTone{60, 130, 170};

// A plank picture as the catalogue gives it: long side vertical, fine grain
// along it and a dark edge, so joints show between planks.
DecodedImage plankPicture(glm::vec3 tone, int width, int height) {
    DecodedImage image{width, height, PixelBytes(static_cast<std::size_t>(width * height * 4), 0)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool edge = x < 2 || x >= width - 2 || y < 2 || y >= height - 2;
            const float grain = 1.0f + 0.08f * std::sin(x * 0.9f + 3.0f * std::sin(y * 0.02f));
            const glm::vec3 c = edge ? tone * 0.45f : glm::clamp(tone * grain, 0.0f, 255.0f);
            std::uint8_t* p = &image.rgba[static_cast<std::size_t>((y * width + x) * 4)];
            p[0] = static_cast<std::uint8_t>(c.r), p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.b), p[3] = 255;
        }
    return image;
}

// A piece of pile: fine speckle around one tone, no edges.
DecodedImage carpetPicture(glm::vec3 tone, int side) {
    DecodedImage image{side, side, PixelBytes(static_cast<std::size_t>(side * side * 4), 0)};
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        const float speckle = 0.85f + 0.3f * static_cast<float>(seed >> 24) / 255.0f;
        const glm::vec3 c = glm::clamp(tone * speckle, 0.0f, 255.0f);
        image.rgba[i] = static_cast<std::uint8_t>(c.r), image.rgba[i + 1] = static_cast<std::uint8_t>(c.g);
        image.rgba[i + 2] = static_cast<std::uint8_t>(c.b), image.rgba[i + 3] = 255;
    }
    return image;
}

void writePicture(const fs::path& file, const DecodedImage& image) {
    auto bytes = encodeJpeg(image, 75);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(DataFolder::writeFileAtomic(file.string(), *bytes));
}

class EditorScenario : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        SettingsProvider::resetForTests();
        dir_ = fs::path(KORVA_BINARY_DIR) / "test-output" / "editor" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data" / "KORVA_Pictures" / "Material");
        writeTextures();
    }

    void TearDown() override {
        app_.reset();
        // Starting the app registered the extensions; later tests in this
        // program build the editor with exactly the ones they register.
        removeEditorSceneExtension(EditorAr::kExtensionKey);
        removeEditorSceneExtension(EditorPanels::kExtensionKey);
        SettingsProvider::resetForTests();
    }

    enum class WithAr { No, Yes };

    void startApp(RendererKind renderer, WithAr ar = WithAr::Yes) {
        AppOptions options;
        options.mode = RunMode::Headless;
        options.dataDir = dir_ / "data";
        options.renderer = renderer;
        options.size = glm::ivec2{540, 960};
        options.startScene = EditorScene::kName;
        app_ = std::make_unique<App>(options);
        auto error = app_->start();
        ASSERT_FALSE(error) << *error;
        // Starting registers every extension; the first frame builds the scene.
        if (ar == WithAr::No) removeEditorSceneExtension(EditorAr::kExtensionKey);
    }

    void run(const std::string& script) {
        ScenarioRunner runner = ArCommands::withArCommands(app_->makeRunner(), engine());
        ScenarioOutcome outcome = runner.run(script);
        for (const auto& failure : outcome.failures) ADD_FAILURE() << failure;
    }

    fs::path material(const std::string& size, const std::string& category, const std::string& title,
                      const std::string& element) const {
        return dir_ / "data" / "KORVA_Pictures" / "Material" / (size + "_" + category + "_" + title + "_" + element + ".jpg");
    }

    void writeTextures() {
        for (const auto& [element, tone] : kWoodTones)
            writePicture(material("1286x194", "1", "Solvara Eiche Caucasus", element),
                         plankPicture(tone, 64, element.back() == 'o' || element.back() == 'u' ? 228 : 456));
        for (const char* element : {"1", "2", "3", "4o", "4u"})
            writePicture(material("4000x5000", "19", kCarpet, element), carpetPicture(kCarpetTone, 256));
    }

    Engine& engine() { return app_->engine(); }

    Bodenverlegung* floor() {
        SceneObject* o = engine().scene().find(EditorScene::kControllerName);
        return o ? o->getComponent<Bodenverlegung>() : nullptr;
    }

    std::map<std::string, Zustand> layout() {
        std::map<std::string, Zustand> out;
        if (Bodenverlegung* f = floor(); f && f->Dielen)
            for (const auto& d : f->Dielen->Dielen) out[d.Dielenname] = d.DielenzustandderDiele;
        return out;
    }

    // The screen colour at a point of the plank plane (the patch's own
    // metres), read from a screenshot file.
    glm::vec3 colourAt(const DecodedImage& shot, glm::vec3 patchPoint) {
        SceneObject* plane = engine().scene().findWithTag("DefaultPlane");
        Camera* camera = Camera::main(engine().scene());
        EXPECT_TRUE(plane && camera);
        if (!plane || !camera) return {};
        glm::vec3 world = plane->transform().localToWorld() * glm::vec4(patchPoint, 1.0f);
        auto screen = camera->worldToScreenPoint(world, {shot.width, shot.height});
        EXPECT_TRUE(screen.has_value());
        if (!screen) return {};
        const int x = static_cast<int>(screen->x), y = shot.height - 1 - static_cast<int>(screen->y);
        EXPECT_TRUE(x >= 0 && y >= 0 && x < shot.width && y < shot.height) << x << ", " << y;
        if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return {};
        const std::uint8_t* p = &shot.rgba[static_cast<std::size_t>((y * shot.width + x) * 4)];
        return {p[0], p[1], p[2]};
    }

    DecodedImage readShot(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        auto image = decodeImage(bytes);
        EXPECT_TRUE(image.has_value()) << name;
        return image ? *image : DecodedImage{};
    }

    static std::string nearestWoodTone(glm::vec3 colour) {
        std::string best;
        float bestDistance = 1e9f;
        for (const auto& [element, tone] : kWoodTones)
            if (float d = glm::distance(colour, tone); d < bestDistance) best = element, bestDistance = d;
        return best;
    }

    fs::path dir_;
    std::unique_ptr<App> app_;
};

TEST_F(EditorScenario, PlaceEditLockAndComeBackThroughTheApp) {
    startApp(RendererKind::Null);
    run("frames 5\n"
        "ar status tracked normal\n"
        "ar floor seen\n"
        "frames 20\n"
        "ar camera 0 1.4 0 0 -40\n"
        "frames 2\n"
        "expect active Indikator true\n"
        "tap 270 700\n"
        "frames 10\n"
        "expect active Indikator false\n"
        // High over the true-size patch, so every cell is a fair target.
        "ar camera 0 2.5 -0.52 0 -60\n"
        "frames 5\n"
        "press Erweitern\n"
        "frames 2\n"
        "expect active Hacken true\n"
        "expect active Belag false\n"
        "press 1_0\n"
        "frames 2\n"
        "press 0_1\n"
        "frames 2\n"
        "press 0_1\n"
        "frames 2\n");
    auto cells = layout();
    EXPECT_EQ(cells["1_0"], Zustand::platziert);
    EXPECT_EQ(cells["0_1"], Zustand::unsichtbar);
    EXPECT_EQ(cells.count("2_0"), 1u);
    EXPECT_EQ(cells.count("0_2"), 0u) << "the slot beside a plank taken away must go with it";

    run("press Hacken\n"
        "frames 2\n"
        "expect active Hacken false\n"
        "expect active Erweitern true\n"
        "press Sperren\n"
        "frames 1\n"
        "expect text Sperren \"Bewegen\"\n"
        "press Sperren\n"
        "frames 1\n"
        "expect text Sperren \"Sperren\"\n"
        "press Sperren\n"
        "frames 1\n"
        "press Zurück\n"
        "until scene 03_Home timeout 10\n"
        "frames 2\n"
        "press Press_Boden_verlegen\n"
        "until scene 04_EditorScene timeout 10\n"
        "frames 2\n"
        // Locked when leaving: the next press unlocks.
        "expect text Sperren \"Bewegen\"\n"
        "expect active Indikator true\n");
    auto fresh = layout();
    EXPECT_EQ(fresh.count("1_0"), 1u);
    EXPECT_EQ(fresh["1_0"], Zustand::unsichtbar) << "a new visit starts from the starting patch";
    EXPECT_FALSE(SettingsProvider::GetInstance().moveState);
    EXPECT_EQ(Log::errorCount(), 0u);
}

// Without the AR layer the scene's own camera looks at the full-size patch
// from 1.4 m, so the pictures show the planks as laid.
TEST_F(EditorScenario, PlankFloorPicturesForLaminateAndCarpet) {
    startApp(RendererKind::Gl, WithAr::No);
    run("frames 3\n"
        "press Erweitern\n"
        "frames 1\n"
        "press 1_0\n"
        "frames 1\n"
        "press 0_1\n"
        "frames 1\n"
        "press Hacken\n"
        "frames 2\n"
        "screenshot " + (dir_ / "editor-laminate.png").string() + "\n");
    DecodedImage laminate = readShot("editor-laminate.png");
    // Column A of the centre cell (centred on the patch's origin): quad "1"
    // below, "2" above; column B: half "4u", full "3", half "4o" - the
    // joints are staggered.
    EXPECT_EQ(nearestWoodTone(colourAt(laminate, {-0.0965f, 0.0f, -0.69f})), "1");
    EXPECT_EQ(nearestWoodTone(colourAt(laminate, {-0.0965f, 0.0f, 0.69f})), "2");
    EXPECT_EQ(nearestWoodTone(colourAt(laminate, {0.0965f, 0.0f, 0.0f})), "3");
    EXPECT_EQ(nearestWoodTone(colourAt(laminate, {0.0965f, 0.0f, -0.88f})), "4u");
    // A laid neighbour carries the same covering.
    EXPECT_EQ(nearestWoodTone(colourAt(laminate, {-0.0965f + 0.386f, 0.0f, -0.69f})), "1");

    auto& s = SettingsProvider::GetInstance();
    s.aktKategorie = "19";
    s.aktTitle = kCarpet;
    s.aktX = 4000;
    s.aktY = 5000;
    ASSERT_NE(floor(), nullptr);
    floor()->Changes = true;
    run("frames 2\n"
        "screenshot " + (dir_ / "editor-carpet.png").string() + "\n");
    DecodedImage carpet = readShot("editor-carpet.png");
    // The carpet cell is 0.995 x 1.072 about the patch's origin; near its
    // corner, beyond a laminate plank's width.
    EXPECT_LT(glm::distance(colourAt(carpet, {0.0f, 0.0f, 0.0f}), kCarpetTone), 40.0f);
    EXPECT_LT(glm::distance(colourAt(carpet, {-0.45f, 0.0f, -0.5f}), kCarpetTone), 40.0f);
    EXPECT_EQ(Log::errorCount(), 0u);
}

}  // namespace
}  // namespace korva::test
