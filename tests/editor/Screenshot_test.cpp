#include "PlacementFixture.h"

#include <chrono>
#include <ctime>
#include <regex>

#include "editor/ScreenshotHandler.h"
#include "editor/Screenshot_Skript.h"
#include "platform/gfx/RenderSystem.h"
#include "platform/storage/ImageCodec.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace korva::test {
namespace {

// The editor on the emulator with the real GL renderer, headless.
class ScreenshotTest : public PlacementFixture {
protected:
    ScreenshotTest() : PlacementFixture({270, 480}) {}
    void SetUp() override {
        PlacementFixture::SetUp();
        RenderConfig config;
        config.size = engine.screenSize();
        renderer = RenderSystem::create(config);
        ASSERT_NE(renderer, nullptr) << "headless GL did not start";
        engine.addSystem(renderer.get());
        renderer->addOverlaySource(&ui);
        enterTracked();
        // Off to the side: the patch (white without pictures) reaches
        // towards the viewer from under the finger and must not hide the
        // floor where the toolbar is checked.
        tap(centre() + glm::vec2(-150, -40));
        ASSERT_TRUE(placement->IsPlaced());
        frames(2);
    }
    void TearDown() override {
        PlacementFixture::TearDown();
        if (renderer) {
            renderer->removeOverlaySource(&ui);
            engine.removeSystem(renderer.get());
        }
    }
    std::filesystem::path folder() const { return root() / "Screenshots"; }
    std::vector<std::string> pictures() const {
        return std::filesystem::exists(folder()) ? DataFolder::listFiles(folder().string()) : std::vector<std::string>{};
    }
    // The nine controls as the screenshot script holds them (other parts
    // of the app may add objects of the same names to the editor).
    bool controlsShown() {
        auto* skript = engine.scene().firstActiveComponent<Screenshot_Skript>();
        EXPECT_NE(skript, nullptr);
        if (!skript) return false;
        for (const Ref<SceneObject>* control :
             {&skript->Zurueck, &skript->Favorit, &skript->Screenshot, &skript->Erweitern, &skript->Sperren,
              &skript->Belaege, &skript->Reset, &skript->Favoriten, &skript->Fragezeichen}) {
            EXPECT_TRUE(control->get());
            if (!control->get() || !control->get()->activeSelf()) return false;
        }
        return true;
    }
    // RGBA of a screen pixel, rows bottom-up as read back.
    static glm::ivec4 pixel(const PixelBuffer& p, int x, int y) {
        std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 4;
        return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
    }
    // The middle of the toolbar at the bottom of the screen.
    glm::ivec2 toolbarPoint() const { return {engine.screenSize().x / 2, 12}; }
    bool looksLikeToolbar(glm::ivec4 c) { return c.r > 235 && c.g > 235 && c.b > 235; }
    Camera* camera() { return emulator.cameraObject()->getComponent<Camera>(); }
    void pressScreenshot() {
        auto* button = engine.scene().find("Screenshot")->getComponent<Button>();
        ASSERT_TRUE(button->press());
    }

    std::unique_ptr<RenderSystem> renderer;
};

TEST(ScreenshotNameTest, LocalDateAndTimeWithHyphensAndABlank) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    t.tm_isdst = -1;
    EXPECT_EQ(ScreenshotHandler::fileName(std::mktime(&t)), "2026-03-07 09-05-03.png");
    t.tm_hour = 23;
    t.tm_mday = 31;
    t.tm_mon = 11;
    EXPECT_EQ(ScreenshotHandler::fileName(std::mktime(&t)), "2026-12-31 23-05-03.png");
}

TEST_F(ScreenshotTest, TheCapturedFrameHasNoControlsTheyComeBackAfterASecondWithANote) {
    auto before = renderer->readScreen();
    ASSERT_TRUE(before);
    ASSERT_TRUE(looksLikeToolbar(pixel(*before, toolbarPoint().x, toolbarPoint().y))) << "the toolbar is on screen";
    ASSERT_FALSE(std::filesystem::exists(folder())) << "a fresh data folder";

    pressScreenshot();
    EXPECT_TRUE(controlsShown());
    engine.step();  // the button's frame: controls off, this frame is read back
    EXPECT_FALSE(controlsShown());
    EXPECT_EQ(camera()->targetTexture, nullptr) << "the camera draws onto the screen again";
    // Encoding and writing go on beside the frames; the picture counts as
    // saved only once its whole file is there.
    auto savedLine = [] { return Log::contains("gespeichert..."); };
    auto checkNotSavedEarly = [&] {
        if (savedLine()) EXPECT_EQ(pictures().size(), 1u) << "logged as saved before the file is there";
    };
    EXPECT_FALSE(savedLine());
    for (int i = 0; i < 58; ++i) {
        engine.step();
        checkNotSavedEarly();
    }
    EXPECT_FALSE(controlsShown()) << "59 frames after the capture";
    frames(2);
    EXPECT_TRUE(controlsShown()) << "one second later";
    EXPECT_EQ(count("SET ALL OFF!"), 1);
    EXPECT_EQ(count("SET ALL ON!"), 1);
    // The note waits for the file; on a slow machine that is a few frames more.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!engine.scene().find(EditorAr::kNoteName) && std::chrono::steady_clock::now() < giveUp) {
        engine.step();
        checkNotSavedEarly();
    }
    SceneObject* note = engine.scene().find(EditorAr::kNoteName);
    ASSERT_NE(note, nullptr) << "the note is shown";
    // The laid area keeps its corner: the note never lies over its box.
    SceneObject* area = engine.scene().find("Flaeche Hintergrund");
    ASSERT_NE(area, nullptr);
    auto noteCorners = RectTransform::of(*note).worldCorners();
    auto areaCorners = RectTransform::of(*area).worldCorners();
    const bool apart = noteCorners[2].x <= areaCorners[0].x || areaCorners[2].x <= noteCorners[0].x ||
                       noteCorners[2].y <= areaCorners[0].y || areaCorners[2].y <= noteCorners[0].y;
    EXPECT_TRUE(apart) << "note top " << noteCorners[2].y << ", area bottom " << areaCorners[0].y;
    // The stage hint shares the top of the screen: it waits for the note.
    auto* ui = engine.scene().firstActiveComponent<GroundPlaneUI>();
    ASSERT_NE(ui, nullptr);
    auto hintShown = [&] {
        SceneObject* hint = ui->Anleitung.get();
        EXPECT_NE(hint, nullptr);
        return hint && hint->activeInHierarchy();
    };
    engine.step();
    EXPECT_FALSE(hintShown()) << "under the note";
    ASSERT_EQ(pictures().size(), 1u);
    const std::string name = pictures()[0];
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}\.png)"))) << name;
    EXPECT_TRUE(logged("Screenshot: " + name + " gespeichert..."));
    EXPECT_EQ(note->getComponentInChildren<Text>()->text(), "Bild gespeichert: Screenshots/" + name);

    auto bytes = DataFolder::readFile((folder() / name).string());
    ASSERT_TRUE(bytes);
    auto image = decodeImage(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, engine.screenSize().x);
    EXPECT_EQ(image->height, engine.screenSize().y);
    // Rows top-down in the file: the bottom row is the last. Where the
    // toolbar is on screen, the picture shows the floor.
    std::size_t i = ((static_cast<std::size_t>(image->height) - 1 - static_cast<std::size_t>(toolbarPoint().y)) *
                         static_cast<std::size_t>(image->width) + static_cast<std::size_t>(toolbarPoint().x)) * 4;
    glm::ivec4 bottom{image->rgba[i], image->rgba[i + 1], image->rgba[i + 2], image->rgba[i + 3]};
    EXPECT_FALSE(looksLikeToolbar(bottom)) << bottom.r << " " << bottom.g << " " << bottom.b;
    EXPECT_EQ(bottom.a, 255);
    auto after = renderer->readScreen();
    ASSERT_TRUE(after);
    EXPECT_TRUE(looksLikeToolbar(pixel(*after, toolbarPoint().x, toolbarPoint().y)));
    frames(static_cast<int>(Screenshot_Skript::kNoteSeconds * 60) + 2);
    EXPECT_EQ(engine.scene().find(EditorAr::kNoteName), nullptr) << "the note goes again";
    EXPECT_TRUE(hintShown()) << "and the hint comes back";
}

TEST_F(ScreenshotTest, APictureTakenJustBeforeItsSceneGoesIsStillWrittenAndLogged) {
    ScreenshotHandler* handler = ScreenshotHandler::instance.get();
    ASSERT_NE(handler, nullptr);
    handler->TakeScreenshot();
    engine.step();  // read back; the file is on its way
    EXPECT_FALSE(logged("gespeichert..."));
    handler->object().destroy();
    engine.step();  // gone at the end of this frame, before the worker may be done
    EXPECT_EQ(ScreenshotHandler::instance.get(), nullptr);
    ASSERT_EQ(pictures().size(), 1u);
    EXPECT_TRUE(logged("Screenshot: " + pictures()[0] + " gespeichert..."));
    auto bytes = DataFolder::readFile((folder() / pictures()[0]).string());
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(decodeImage(*bytes));
}

TEST_F(ScreenshotTest, AFolderThatCannotBeMadeGivesOneErrorAndTheScreenDrawsOn) {
    // A file where the folder should be: no folder can be made there, as
    // with a full or read-only storage, and it holds for root as well.
    ASSERT_TRUE(DataFolder::writeFileAtomic(folder().string(), std::string_view("kein Ordner")));
    std::size_t errors = Log::errorCount();
    pressScreenshot();
    engine.step();
    EXPECT_EQ(Log::errorCount(), errors + 1);
    EXPECT_TRUE(logged("nicht gespeichert"));
    EXPECT_FALSE(logged("gespeichert..."));
    EXPECT_EQ(camera()->targetTexture, nullptr);

    frames(61);
    EXPECT_TRUE(controlsShown());
    auto screen = renderer->readScreen();
    ASSERT_TRUE(screen);
    glm::ivec4 middle = pixel(*screen, engine.screenSize().x / 2, engine.screenSize().y / 2);
    EXPECT_GT(middle.r + middle.g + middle.b, 150) << "the room is drawn, not a black screen";
    EXPECT_TRUE(looksLikeToolbar(pixel(*screen, toolbarPoint().x, toolbarPoint().y)));
    SceneObject* note = engine.scene().find(EditorAr::kNoteName);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->getComponentInChildren<Text>()->text(), "Bild konnte nicht gespeichert werden");

    // A later capture works once the storage is usable again.
    std::filesystem::remove(folder());
    pressScreenshot();
    engine.step();
    auto* handler = ScreenshotHandler::instance.get();
    ASSERT_NE(handler, nullptr);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handler->saving() && std::chrono::steady_clock::now() < giveUp) engine.step();
    ASSERT_TRUE(handler->lastSaved());
    EXPECT_TRUE(handler->lastSaved()->ok);
    EXPECT_EQ(pictures().size(), 1u);
}

}  // namespace
}  // namespace korva::test
